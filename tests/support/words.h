// words.h: a list of words as a program's argument vector, for the tests
// that start korvel, korvel-db or a tool in a child, or call an entry
// point that takes argc and argv.
#pragma once
#include <unistd.h>

#include <string>
#include <vector>

// Pointers to the words' characters, ended by a null pointer; valid while
// `words` lives unchanged.
inline std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

// In a child: runs words[0] with the words as its arguments; exit status
// 127 when it cannot be started.
[[noreturn]] inline void exec_words(std::vector<std::string> words) {
  std::vector<char*> argv = argv_of(words);
  execv(argv[0], argv.data());
  _exit(127);
}
