package cn.tarnwick.kesta.print;

/** How the gray picture becomes black and white dots. */
public enum Halftone {
  /** Floyd–Steinberg error diffusion ({@code BitmapJniUtil.doDither}): photos, gradients. */
  DITHER,
  /** A hard threshold at gray 127 ({@code BitmapJniUtil.convertSingle}): text, logos, codes. */
  THRESHOLD
}
