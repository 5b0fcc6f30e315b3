// The update package of the updater's tests: it writes the arguments it
// was started with, one a line, to the file that TOLVANE_UPDATE_TEST_MARKER
// names, and exits.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* marker = std::getenv("TOLVANE_UPDATE_TEST_MARKER");
  if (marker == nullptr) return 2;
  std::FILE* out = std::fopen(marker, "w");
  if (out == nullptr) return 3;
  for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  return std::fclose(out) == 0 ? 0 : 4;
}
