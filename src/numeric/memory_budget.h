#pragma once
// The run's memory ledger. Every array block, and the working memory that the
// reconstruction's stages claim for their lists before they make them, is
// counted here against one budget, so that a run too large for the machine
// stops with a message before it is granted memory it cannot have (by
// overcommit) and killed later.
//
// The budget is HAPSHARE_MEMORY_LIMIT when that is set (a number of bytes,
// or of K, M, G or T: 2^10, 2^20, 2^30, 2^40 bytes), capped by the memory
// available when the budget is first asked for: the least of the system's
// available memory (MemAvailable), the free part of the limits of the
// process's control groups (a SLURM job's --mem), and the free part of its
// address-space and data limits (ulimit -v, ulimit -d).
#include <cstddef>
#include <string>
#include <string_view>

namespace hapshare {

inline constexpr const char* memory_limit_variable = "HAPSHARE_MEMORY_LIMIT";

std::size_t memory_budget();
// Bytes the ledger holds now.
std::size_t memory_in_use();
// What is left of the budget.
std::size_t memory_left();

// Takes `bytes` from the budget; false (and nothing taken) when they do not
// fit beside what the ledger holds. Safe from several threads.
bool try_claim_memory(std::size_t bytes);
void release_memory(std::size_t bytes);

// Replaces the budget (the limit, before the cap by the memory available);
// 0 returns to the default. For tests and for callers with their own limit.
void set_memory_limit(std::size_t bytes);

// "123", "512M", "4G", "1.5G" (K, M, G, T; a trailing B or iB is allowed).
// False for anything else, zero, or a size beyond 64 bits.
bool parse_memory_size(std::string_view text, std::size_t& bytes);

// "512 bytes", "3.2 MB", "31.2 GB" (binary units), for messages.
std::string memory_size_text(std::size_t bytes);

// A claim on the ledger that lasts as long as the object: a stage claims the
// working memory of the lists it is about to make, and gives it back when
// they are gone.
class memory_claim {
public:
    memory_claim() = default;
    ~memory_claim() { reset(); }
    memory_claim(memory_claim&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
    memory_claim& operator=(memory_claim&& other) noexcept;
    memory_claim(const memory_claim&) = delete;
    memory_claim& operator=(const memory_claim&) = delete;

    // Replaces the claim with one of `bytes`; false (holding nothing) when
    // they do not fit.
    bool claim(std::size_t bytes);
    // Adds `more` to the claim; false (the claim unchanged) when it does not fit.
    bool grow(std::size_t more);
    // Gives back `less` of the claim (at most all of it).
    void shrink(std::size_t less);
    void reset();
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t bytes_ = 0;
};

}  // namespace hapshare
