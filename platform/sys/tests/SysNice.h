// Tests that need real-time scheduling refused where the process has it: a thread without CAP_SYS_NICE.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Takes CAP_SYS_NICE out of the calling thread's effective set; threads it starts inherit that.
inline void DropSysNice()
{
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &hdr, data) == 0) {
        data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
        syscall(SYS_capset, &hdr, data);
    }
}
