// A query command run in-process on a catalogue folder, its standard output and standard
// error taken whole.
#pragma once

#include <stdio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "queries/query_commands.h"
#include "tests/support/temp_dir.h"

namespace dz::testing {

struct QueryResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline QueryResult Query(const TempDir& folder, const std::vector<std::string>& args) {
  char* out_bytes = nullptr;
  char* err_bytes = nullptr;
  size_t out_size = 0;
  size_t err_size = 0;
  FILE* out = open_memstream(&out_bytes, &out_size);
  FILE* err = open_memstream(&err_bytes, &err_size);
  QueryResult result;
  result.status = RunQuery(args, folder.Path(), out, err);
  std::fclose(out);
  std::fclose(err);
  result.out.assign(out_bytes, out_size);
  result.err.assign(err_bytes, err_size);
  std::free(out_bytes);
  std::free(err_bytes);
  return result;
}

}  // namespace dz::testing
