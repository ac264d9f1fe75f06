// Base of the library bindings. Every bound library is part of this shared library, so a binding
// loads nothing: it keeps the names it was given and its subclass stores entry-point addresses.
#ifndef QRELL_CORE_CDLL_H
#define QRELL_CORE_CDLL_H

#include <cstdint>

class CDLL {
public:
    CDLL(const char *const *names, int32_t count) : count_(count), names_(names) {}
    virtual ~CDLL() = default;

    int Load(const char *) { return 0; }
    void *GetInstanceHandle(int) { return nullptr; }

private:
    int32_t count_;
    const char *const *names_;
};

// A binding of one library: stores the library's entry points at construction and throws
// BindFailed when that fails. Table is a struct of the entry-point addresses with
//   static Table Library();     the library's own functions
//   bool complete() const;      every address is set
// Subclasses add the forwarders, which call through Entries().
template <typename Table, int BindFailed>
class CLibraryDLL : public CDLL {
public:
    static constexpr int kBindFailed = BindFailed;

    explicit CLibraryDLL(const char *file_name) : CDLL(&name_, 1), name_(file_name)
    {
        if (SetProcAddress() == 0) throw kBindFailed;
    }
    ~CLibraryDLL() override = default;
    CLibraryDLL(const CLibraryDLL &) = delete;
    CLibraryDLL &operator=(const CLibraryDLL &) = delete;

    // Stores the addresses; 1, or 0 when one is missing.
    virtual int SetProcAddress()
    {
        GetInstanceHandle(1);
        fn_ = test_table_ != nullptr ? *test_table_ : Table::Library();
        return fn_.complete() ? 1 : 0;
    }

    // Tests put a fake library behind every binding made afterwards; null restores the real one.
    static void SetEntryPointsForTests(const Table *table) { test_table_ = table; }

    const Table &Entries() const { return fn_; }

private:
    const char *name_;
    Table fn_{};
    static inline const Table *test_table_ = nullptr;
};

#endif
