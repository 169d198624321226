/* Stand-in for Android's libjnigraphics; see CMakeLists.txt beside this file. */
int AndroidBitmap_getInfo(void* env, void* bitmap, void* info) {
  (void)env; (void)bitmap; (void)info;
  return -1;
}
