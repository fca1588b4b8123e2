/*
 * Preloaded into 32-bit Linux programs that run under qemu-user (i386).
 *
 * qemu leaves the trap number of a segmentation fault's signal context at -1,
 * so Wine's handler takes the fault for an illegal instruction (c000001d) where
 * Windows programs see an access violation or a stack overflow. This library
 * wraps the SIGSEGV handler installed through sigaction and, before calling
 * it, gives a context without a trap number the page-fault one (14), which is
 * what the processor reports for such a fault.
 *
 * Built with -nostdlib and without libc headers: the few layouts it needs are
 * the i386 ones below. A 64-bit build of this file is an empty library (so
 * LD_PRELOAD with $LIB stays quiet in 64-bit processes).
 */
#if defined(__i386__)

#define SIGSEGV 11
#define SA_SIGINFO 4
#define REG_TRAPNO 12
#define PAGE_FAULT 14
#define RTLD_NEXT ((void *)-1l)

typedef void (*info_handler)(int, void *, void *);

/* struct sigaction of glibc on i386 */
struct action {
    info_handler handler; /* sa_handler / sa_sigaction */
    unsigned long mask[32];
    int flags;
    void (*restorer)(void);
};

/* The start of ucontext_t on i386, up to the general registers. */
struct context {
    unsigned long flags;
    void *link;
    void *stack_pointer;
    int stack_flags;
    unsigned long stack_size;
    long gregs[19];
};

extern void *dlsym(void *handle, const char *name);

typedef int (*sigaction_func)(int, const struct action *, struct action *);

static sigaction_func real_sigaction;
static volatile info_handler program_handler;

static void segv_handler(int signal, void *info, void *ucontext) {
    struct context *context = ucontext;
    if (context && context->gregs[REG_TRAPNO] == -1) context->gregs[REG_TRAPNO] = PAGE_FAULT;
    program_handler(signal, info, ucontext);
}

__attribute__((visibility("default"))) int sigaction(int signal, const struct action *act, struct action *old) {
    if (!real_sigaction) real_sigaction = (sigaction_func)dlsym(RTLD_NEXT, "sigaction");
    if (!real_sigaction) return -1;
    if (signal != SIGSEGV) return real_sigaction(signal, act, old);

    const info_handler previous = program_handler;
    struct action wrapped;
    const struct action *use = act;
    /* Only handlers that take a context; SIG_DFL (0) and SIG_IGN (1) pass as they are. */
    if (act && (act->flags & SA_SIGINFO) && (unsigned long)act->handler > 1 && act->handler != segv_handler) {
        wrapped = *act;
        wrapped.handler = segv_handler;
        use = &wrapped;
    }
    /* Set before the kernel can call it. */
    if (use == &wrapped) program_handler = act->handler;
    const int result = real_sigaction(signal, use, old);
    if (result != 0 && use == &wrapped) program_handler = previous;
    /* The caller sees its own handler, so saving and restoring it keeps working. */
    if (result == 0 && old && old->handler == segv_handler) old->handler = previous;
    return result;
}

#endif
