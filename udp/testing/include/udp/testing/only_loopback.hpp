#pragma once

#include <net/if.h>

#include <cstring>

// True when the only network interface is lo, as in the private namespace of tools/in-netns:
// benchmarks and wire senders that send packets refuse to run anywhere else.
inline bool only_loopback_here() {
    struct if_nameindex* interfaces = if_nameindex();
    if (interfaces == nullptr) {
        return false;
    }
    bool only_lo = true;
    for (struct if_nameindex* i = interfaces; i->if_index != 0; ++i) {
        only_lo = only_lo && std::strcmp(i->if_name, "lo") == 0;
    }
    if_freenameindex(interfaces);
    return only_lo;
}
