// Runs a command whose standard input is the server end of a new named pipe,
// as a program that serves answers through a pipe starts one:
//   pipe_input [--unserved] PIPE COMMAND_LINE
// PIPE is the pipe's full name (\\.\pipe\...). Before the command starts, this
// program connects to the pipe as its one client, writes into it what comes on
// its own standard input, and lets go, so the command reads those answers and
// then the end of its input. With --unserved nothing connects: the pipe waits
// for a client. Exits with the command's status, or 2 when the pipe or the
// process cannot be made.
#include <cstdio>
#include <cstring>

#include <windows.h>

namespace {

// Copies this program's standard input into the pipe as its client.
bool serveAnswers(const char* pipe) {
  const HANDLE client =
      CreateFileA(pipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (client == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "pipe_input: cannot connect to %s (error %lu)\n", pipe, GetLastError());
    return false;
  }
  char buffer[4096];
  DWORD got = 0;
  DWORD written = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
         got > 0 && WriteFile(client, buffer, got, &written, nullptr)) {
  }
  CloseHandle(client);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool served = !(argc == 4 && std::strcmp(argv[1], "--unserved") == 0);
  if (argc != (served ? 3 : 4)) {
    std::fputs("usage: pipe_input [--unserved] PIPE COMMAND_LINE\n", stderr);
    return 2;
  }
  const char* pipe = argv[argc - 2];
  char* command = argv[argc - 1];
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  // One instance: once served, nothing else can connect to it.
  const HANDLE server = CreateNamedPipeA(pipe, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                         4096, 4096, 0, &inherited);
  if (server == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "pipe_input: cannot make %s (error %lu)\n", pipe, GetLastError());
    return 2;
  }
  if (served && !serveAnswers(pipe)) return 2;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = server;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    std::fprintf(stderr, "pipe_input: cannot start %s (error %lu)\n", command, GetLastError());
    return 2;
  }
  // Ours closed, so that the command's is the pipe's only server end.
  CloseHandle(server);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 2;
  GetExitCodeProcess(started.hProcess, &status);
  return static_cast<int>(status);
}
