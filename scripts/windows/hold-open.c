/* hold-open PATH: holds a file or folder open as a virus scanner reading it would, sharing it
 * for reading and writing but not for deletion, so that nothing can rename or delete it while
 * this program runs. Prints "held" once it holds it; ends when it is killed. For
 * scripts/windows/installer-test, which builds it with the MinGW-w64 compiler. */
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: hold-open PATH\n");
        return 2;
    }
    /* FILE_FLAG_BACKUP_SEMANTICS opens a folder as well as a file. */
    HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (held == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "hold-open: cannot open it (error %lu)\n", GetLastError());
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
