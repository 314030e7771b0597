// SPDX-License-Identifier: MIT
#include "base/threadheap.h"

#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <unordered_set>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace quillory::threadheap {

namespace {

std::atomic<bool> g_wanted{false};

#ifdef __linux__
// The heaps looked at so far, recognised or not: each is read from the maps once.
std::mutex g_seenMutex;
std::unordered_set<std::uintptr_t> g_seen;

// Whether [base, base + kHeapSize) is one of glibc's thread heaps: the part in use
// readable and writable, the rest reserved with no access, nothing else mapped in
// between, and nothing of it backed by a file.
bool isThreadHeap(std::uintptr_t base)
{
    FILE *maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    const std::uintptr_t end = base + kHeapSize;
    std::uintptr_t covered = base; // the heap is mapped without a gap up to here
    bool first = true;
    bool shaped = true;
    char line[512];
    while (shaped && covered < end && std::fgets(line, sizeof line, maps)) {
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        char perms[5] = {};
        unsigned long long offset = 0;
        unsigned long long inode = 0;
        int pathAt = 0;
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s %llx %*x:%*x %llu %n", &from, &to, perms,
                        &offset, &inode, &pathAt) < 5)
            continue;
        if (to <= base)
            continue;
        const bool anonymous = inode == 0 && (line[pathAt] == '\n' || line[pathAt] == '\0');
        const bool inUse = std::string_view(perms) == "rw-p";
        const bool reserved = std::string_view(perms) == "---p";
        shaped = from == covered && to <= end && anonymous && (first ? inUse : inUse || reserved);
        covered = to;
        first = false;
    }
    std::fclose(maps);
    return shaped && covered == end;
}
#endif

} // namespace

void setHugePagesWanted(bool wanted)
{
    g_wanted.store(wanted, std::memory_order_relaxed);
}

bool hugePagesWanted()
{
    return g_wanted.load(std::memory_order_relaxed);
}

void adviseHeapOf(const void *block)
{
#ifdef __linux__
    if (!hugePagesWanted())
        return;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t(kHeapSize - 1);
    // A thread allocates from one heap at a time, and from an older one now and then.
    thread_local std::array<std::uintptr_t, 8> recent{};
    thread_local unsigned next = 0;
    for (const std::uintptr_t seen : recent) {
        if (seen == base)
            return;
    }
    recent[next++ % recent.size()] = base;
    {
        std::lock_guard lock(g_seenMutex);
        if (!g_seen.insert(base).second)
            return;
    }
    if (!isThreadHeap(base))
        return;
    // The allocator opens its heap a page at a time as it grows, and the kernel
    // gives a huge page only to a 2 MB range that is open as a whole: the heap is
    // opened ahead. Memory is still taken only as it is first written.
    void *heap = reinterpret_cast<void *>(base);
    if (mprotect(heap, kHeapSize, PROT_READ | PROT_WRITE) == 0)
        madvise(heap, kHeapSize, MADV_HUGEPAGE);
#else
    (void)block;
#endif
}

} // namespace quillory::threadheap
