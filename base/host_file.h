// Reading a whole file of the host at once, a folder or a read that fails told as such
// (a stream would read a folder as an empty file, or throw).
#pragma once

#include <string>

namespace dz {

// Reads the file at `path` into `bytes`. 0, or the errno of the failure: EISDIR for a
// folder, that of open() or read() otherwise (`bytes` then holds what was read).
int ReadHostFile(const std::string& path, std::string& bytes);

}  // namespace dz
