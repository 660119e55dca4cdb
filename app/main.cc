// dizoruz: the diskette cataloguer.
#include <cstdio>

int main() {
  std::puts("dizoruz: under construction");
  return 0;
}
