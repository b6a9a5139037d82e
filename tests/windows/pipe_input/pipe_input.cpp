// Runs a command whose standard input is the server end of a new named pipe
// that nothing has connected to yet, as a program started to read answers
// from such a pipe finds it:
//   pipe_input PIPE COMMAND_LINE
// PIPE is the pipe's full name (\\.\pipe\...). Exits with the command's
// status, or 2 when the pipe or the process cannot be made.
#include <cstdio>

#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: pipe_input PIPE COMMAND_LINE\n", stderr);
    return 2;
  }
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  const HANDLE server = CreateNamedPipeA(argv[1], PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                         PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &inherited);
  if (server == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "pipe_input: cannot make %s (error %lu)\n", argv[1], GetLastError());
    return 2;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = server;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(nullptr, argv[2], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    std::fprintf(stderr, "pipe_input: cannot start %s (error %lu)\n", argv[2], GetLastError());
    return 2;
  }
  // Ours closed, so that the command's is the pipe's only server end.
  CloseHandle(server);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 2;
  GetExitCodeProcess(started.hProcess, &status);
  return static_cast<int>(status);
}
