#pragma once
// What the probes of bench/ read of another process from outside: its threads' CPU time and
// whether any of them is running.

#include <dirent.h>

#include <fstream>
#include <string>

// Calls visit with the /proc folder of each thread of the process; false when it is gone.
template <typename Visit>
bool ForEachThread(int pid, Visit visit) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') visit(tasks + entry->d_name);
  closedir(dir);
  return true;
}

// Nanoseconds of CPU time (user + system) of the thread whose /proc folder is given, or -1 when
// it is gone: the first field of its schedstat, which counts in nanoseconds where
// /proc/PID/stat counts in 10 ms ticks.
inline long long ThreadCpuNs(const std::string& thread) {
  std::ifstream stat(thread + "/schedstat");
  long long run_ns = 0;
  return stat >> run_ns ? run_ns : -1;
}

// Nanoseconds of CPU time of every thread of the process, or -1 when it is gone.
inline long long ProcessCpuNs(int pid) {
  long long sum = 0;
  const bool found = ForEachThread(pid, [&sum](const std::string& thread) {
    if (const long long run_ns = ThreadCpuNs(thread); run_ns > 0) sum += run_ns;
  });
  return found ? sum : -1;
}

// Nanoseconds of CPU time of the process's main thread, whose thread id is the process id, or
// -1 when it is gone: what the program's event loop, its handlers and its painting cost,
// without the threads beside it (a timer thread, a font matcher).
inline long long MainThreadCpuNs(int pid) {
  return ThreadCpuNs("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid));
}

// Whether any thread of the process is running or waiting to run: state R in
// /proc/PID/task/TID/stat, the field after the parenthesised name.
inline bool AnyThreadRunnable(int pid) {
  bool runnable = false;
  ForEachThread(pid, [&runnable](const std::string& thread) {
    std::ifstream stat(thread + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name_end = line.rfind(')');
    if (name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'R')
      runnable = true;
  });
  return runnable;
}
