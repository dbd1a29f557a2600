#include "memory_arenas.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void MemoryArenas::limitForLongRuns()
{
#if defined(__GLIBC__)
    // The UI thread's heap and one for every worker to share.
    mallopt(M_ARENA_MAX, 2);
#endif
}
