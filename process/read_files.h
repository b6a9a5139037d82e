// The files this process reads, named by the program before anything it
// writes is opened, so that no writer of the process ever replaces one of them
// (the board's records look here) without knowing which program it serves.
#pragma once

namespace process {

// Declares that the process reads the file at path (relative to the working
// directory, which the programs never change). path must live as long as the
// process (a literal does). At most four; later ones are dropped.
void declareReadFile(const char* path);

// The number of files declared, and the index-th of them (0-based).
int readFileCount();
const char* readFile(int index);

}  // namespace process
