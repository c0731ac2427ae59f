#pragma once

#include <csignal>
#include <sys/resource.h>

// Writes fail while it lives, whatever the test's rights (root included): a
// file-size limit makes an atomic write stop short, and the signal that limit
// raises is ignored so the write reports the failure instead.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes = 16)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit tiny = {bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit m_old = {};
    void (*m_oldHandler)(int) = nullptr;
};
