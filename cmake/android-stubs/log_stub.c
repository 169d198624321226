/* Stand-in for Android's liblog; see CMakeLists.txt beside this file. */
int __android_log_write(int prio, const char* tag, const char* text) {
  (void)prio; (void)tag; (void)text;
  return 0;
}
