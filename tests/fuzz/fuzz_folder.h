// What every fuzz target here shares: its files live in a folder of their
// own under /tmp, made its working folder and gone when the fuzzer ends, and
// each input is written there as the picture FUZZ.GIF.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes the folder (the name starts with `prefix`) and enters it; the files
// named are removed with the folder at exit. Ends the fuzzer when it cannot.
void EnterFuzzFolder(const char* prefix, const char* const* files, int fileCount);
// Writes the input as FUZZ.GIF in the folder.
void WriteFuzzInput(const uint8_t* data, size_t size);
// Ends the fuzzer (as a crash it reports) when the condition does not hold.
void Check(bool condition);
