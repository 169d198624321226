# Compares a run's counts with the ceilings and prints the table of count / ceiling, one line
# per method, one column per ABI and compiler; exits 1 after naming every count more than tol %
# over or under its ceiling, every count without a ceiling and every ceiling without a count.
#
#   awk -F'\t' -v tol=2 -f tools/icount/compare-ceilings.awk CEILINGS COUNTS
#
# Both files: method, picture, ABI, compiler, instructions per pixel, tab-separated; lines of
# CEILINGS that start with # are comments. Used by check-ceilings.sh, tested by
# test-ceilings.sh.
FNR == NR { if ($0 !~ /^#/ && NF == 5) ceiling[$1 FS $2 FS $3 FS $4] = $5; next }
{
  key = $1 FS $2 FS $3 FS $4
  if (!($1 in seen)) { seen[$1] = 1; order[++methods] = $1 }
  col = $3 " " $4
  if (!(col in colseen)) { colseen[col] = 1; cols[++ncols] = col }
  cell[$1, col] = $5
  if (!(key in ceiling)) { bad[++nbad] = $1 " on " $3 " with " $4 ": " $5 " has no ceiling"; cell[$1, col] = $5 " (new)"; next }
  c = ceiling[key]
  counted[key] = 1
  r = c > 0 ? $5 / c : ($5 > 0 ? 99 : 1)
  cell[$1, col] = sprintf("%s / %s", $5, c)
  if (r > 1 + tol / 100) bad[++nbad] = sprintf("%s on %s with %s: %s, %.1f %% over its ceiling %s", $1, $3, $4, $5, 100 * (r - 1), c)
  else if (r < 1 - tol / 100) bad[++nbad] = sprintf("%s on %s with %s: %s, %.1f %% under its ceiling %s: lower the table with --update", $1, $3, $4, $5, 100 * (1 - r), c)
}
END {
  for (k in ceiling) if (!(k in counted)) { split(k, f, FS); bad[++nbad] = f[1] " on " f[3] " with " f[4] ": a ceiling but no count" }
  line = "| method |"; rule = "|---|"
  for (i = 1; i <= ncols; ++i) { line = line " " cols[i] " |"; rule = rule "---|" }
  print line; print rule
  for (m = 1; m <= methods; ++m) {
    line = "| " order[m] " |"
    for (i = 1; i <= ncols; ++i) line = line " " cell[order[m], cols[i]] " |"
    print line
  }
  print ""
  for (i = 1; i <= nbad; ++i) print "check-ceilings: " bad[i] > "/dev/stderr"
  exit (nbad > 0 ? 1 : 0)
}
