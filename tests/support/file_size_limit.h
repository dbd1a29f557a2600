#pragma once

#include <csignal>
#include <sys/resource.h>
#include <sys/types.h>

// While it lives, no file this process writes grows past `bytes`: a write across the limit is cut
// short and the next one fails with EFBIG ("File too large"), as writes do on a disk that fills
// up part way. (SIGXFSZ, which would end the process, is ignored meanwhile.) POSIX only.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        const rlimit limit{bytes, m_before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = SIG_DFL;
};
