// LP-tau (Sobol) quasi-random points: the exported C entry points of libox_lptau.so.
#define OX_LPTAU_EXPORT extern "C" __attribute__((visibility("default")))

OX_LPTAU_EXPORT int lptau(int index, int dims, double *point) {
  (void)index;
  (void)dims;
  (void)point;
  return 1;
}

OX_LPTAU_EXPORT void lptau_main(int count, int dims, double *points) {
  (void)count;
  (void)dims;
  (void)points;
}
