// A small interpreter for the straight-line TMS9900 code that the optimizer
// reads and writes, read as an assembler reads it (label, mnemonic, operand
// field and comment), and the comparison of two finished runs.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace semantics {

// Symbol name -> address. "@NAME" addresses the word or byte at that address;
// a bare NAME in an immediate stands for the address itself.
using SymbolTable = std::map<std::string, std::uint16_t>;

// One store to memory outside the workspace, in program order.
struct MemoryWrite {
    std::uint16_t address = 0; // a word write has its low bit cleared
    std::uint16_t value = 0;   // a byte write keeps the byte in the low half
    bool isByte = false;
    bool operator==(const MemoryWrite&) const = default;
};

// A line the interpreter does not understand, or a symbol it does not know.
struct ExecutionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// 64 KiB of byte-addressed memory with the sixteen workspace registers in it,
// as 16-bit big-endian words at workspacePointer + 2n. Word accesses ignore the
// address's low bit. In the compiler's convention R14 is the stack pointer,
// R10 holds the address of R8's low byte, and " BL 15" calls the push routine.
//
// Status flags are not modelled: no instruction here records or tests them.
// The store sequences the optimizer rewrites never test a flag (there is no
// jump in them), so the flags cannot carry a difference between the two forms.
class Machine {
  public:
    static constexpr int kMemorySize = 0x10000;

    Machine(std::uint16_t workspacePointer, const SymbolTable& symbols);

    std::uint16_t workspacePointer() const { return workspace_; }
    std::uint16_t reg(int n) const;
    void setReg(int n, std::uint16_t value);
    std::uint8_t readByte(std::uint16_t address) const;
    std::uint16_t readWord(std::uint16_t address) const;
    // Used to set up a state; not recorded as program writes.
    void poke(std::uint16_t address, std::uint8_t value);
    void load(const std::vector<std::uint8_t>& image); // all 64 KiB
    bool inWorkspace(std::uint16_t address) const;
    const std::vector<std::uint8_t>& memory() const { return memory_; }

    // Runs the lines in order. Comment lines ("*...") do nothing; a line that
    // starts with a label ("C$1 ...") runs the instruction after it, and a
    // label alone or with EQU does nothing. Text after the operand field is a
    // comment. Throws ExecutionError, naming the line, on an unknown mnemonic
    // or symbol, a bad register or any other line it does not understand.
    void run(const std::vector<std::string>& lines);
    void execute(const std::string& line);

    // Every store the program made to memory outside the workspace.
    const std::vector<MemoryWrite>& writes() const { return writes_; }

  private:
    struct Operand;
    Operand parseOperand(const std::string& text) const;
    std::uint16_t resolve(const Operand& op, bool isByte);
    std::uint16_t evaluate(const std::string& expression) const;
    void writeByte(std::uint16_t address, std::uint8_t value);
    void writeWord(std::uint16_t address, std::uint16_t value);
    std::uint16_t registerAddress(int n) const;

    std::uint16_t workspace_;
    SymbolTable symbols_;
    std::vector<std::uint8_t> memory_;
    std::vector<MemoryWrite> writes_;
};

// Compares two finished runs that started from the same state: every register
// but R11 (which " BL 15" clobbers with a return address), all memory but the
// dead stack [stackFloor, final R14), and the ordered lists of writes outside
// the workspace and that dead stack. Returns an empty text when they agree,
// else a description of the first difference.
std::string compareRuns(const Machine& expected, const Machine& actual, std::uint16_t stackFloor);

} // namespace semantics
