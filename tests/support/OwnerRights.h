#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root reads and writes any file whatever its mode, so a test run as root
// would never see the "permission denied" a user meets on a file of mode 000.
// While one of these lives, the calling thread keeps to the owner's mode bits
// like any user (the two capabilities that override them are lowered, and
// raised again at the end). For other users it does nothing: the modes hold.
class OwnerRightsOnly
{
public:
    OwnerRightsOnly()
    {
        if (geteuid() != 0)
            return;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~OwnerRightsOnly()
    {
        if (m_lowered)
            syscall(SYS_capset, &m_header, m_saved);
    }
    OwnerRightsOnly(const OwnerRightsOnly &) = delete;
    OwnerRightsOnly &operator=(const OwnerRightsOnly &) = delete;

    // Whether a file of mode 000 is now unreadable here.
    bool holds() const { return geteuid() != 0 || m_lowered; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};
