// A small interpreter for the straight-line TMS9900 code that the optimizer
// reads and writes, read as an assembler reads it (label, mnemonic, operand
// field and comment), and the comparison of two finished runs.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace semantics {

// Symbol name -> address. "@NAME" addresses the word or byte at that address;
// a bare NAME in an immediate stands for the address itself.
using SymbolTable = std::map<std::string, std::uint16_t>;

// The status register's bits, from the most significant; the low four bits
// hold the interrupt mask, which no modelled instruction changes.
namespace status {
inline constexpr std::uint16_t kLogicalGreater = 0x8000;    // L>
inline constexpr std::uint16_t kArithmeticGreater = 0x4000; // A>
inline constexpr std::uint16_t kEqual = 0x2000;             // EQ
inline constexpr std::uint16_t kCarry = 0x1000;             // C
inline constexpr std::uint16_t kOverflow = 0x0800;          // OV
inline constexpr std::uint16_t kOddParity = 0x0400;         // OP
} // namespace status

// The CRU (communication register unit) space: bits addressed by number.
inline constexpr int kCruBits = 4096;

// One store to memory outside the workspace, in program order.
struct MemoryWrite {
    std::uint16_t address = 0; // a word write has its low bit cleared
    std::uint16_t value = 0;   // a byte write keeps the byte in the low half
    bool isByte = false;
    bool operator==(const MemoryWrite&) const = default;
};

// One CRU bit set by SBO, SBZ or LDCR, in program order.
struct CruWrite {
    std::uint16_t bit = 0;
    bool value = false;
    bool operator==(const CruWrite&) const = default;
};

// What code elsewhere could see of the machine at one moment. The write
// counts say how many of the run's memory and CRU writes came before it.
struct State {
    std::array<std::uint16_t, 16> registers{};
    std::uint16_t status = 0;
    std::vector<std::uint8_t> memory; // all 64 KiB
    std::bitset<kCruBits> cru;
    std::size_t writes = 0;
    std::size_t cruWrites = 0;
};

// A line where control may leave the straight-line text (a jump, branch,
// call, return, X or XOP) or where the text holds something other than
// instructions (a directive), with the state there.
// Where a jump of a run that follows jumps (Machine::runFollowingJumps) leads, for the
// comparison: a jump out of the lines, or a transfer of another kind, is `Out`.
enum class JumpKind : unsigned char { Out, Ahead, Back };

struct Observation {
    std::size_t line = 0;   // 1-based in the lines given to run(); 0 from execute()
    std::string text;       // label, mnemonic and operands, as compared
    bool transfers = false; // a transfer whose condition holds; false for a directive
    State state;
    JumpKind jump = JumpKind::Out;
};

// What a routine reads when it is called, under the compiler's calling convention.
struct RoutineInputs {
    int stackWords = 0;     // its arguments, from the stack pointer up
    bool register8 = false; // it takes a value in register 8 too (the runtime's C$MUL, ...)
};
using Routines = std::map<std::string, RoutineInputs>;

// How runFollowingJumps runs the lines.
struct FlowOptions {
    // Times each jump back to a label is taken; after that it is passed as if its condition
    // failed, so that every run ends.
    int takenBack = 2;
    // The compiler's calling convention: the code beyond a call (BL to anything but register 15)
    // or a return (B *11, RT) sets register 9 and the status bits before it reads them. After
    // the observation both get fixed values, the same in every run; and a routine named in
    // `routines` returns in register 8 a value made from what it reads.
    bool callingConvention = false;
    const Routines* routines = nullptr;
};

namespace detail {
struct Opcode;    // a mnemonic's format and computation
struct AluResult; // a computed value and the status bits it sets
} // namespace detail

// A line the interpreter does not understand, or a symbol it does not know.
struct ExecutionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// 64 KiB of byte-addressed memory with the sixteen workspace registers in it,
// as 16-bit big-endian words at workspacePointer + 2n, a status register and a
// CRU space addressed through R12. Word accesses ignore the address's low bit.
// In the compiler's convention R14 is the stack pointer, R10 holds the address
// of R8's low byte, and " BL 15" calls the push routine.
//
// The lines are laid out as an assembler lays them out, from kCodeStart: labels take their
// lines' addresses and "$" is the address of the line that holds it. Only these addresses are
// used: the code is not placed in memory.
//
// Every TMS9900 instruction runs, setting the status bits as the CPU does,
// except IDLE RSET CKON CKOF LREX LWPI LIMI, which change the machine in ways
// the model does not cover. run() takes the text as straight-line: a transfer of
// control does not move execution. Each transfer and each directive is recorded
// as an observation; then execution goes on with the next line, as if a jump was
// not taken and a call returned having changed nothing but R11.
// runFollowingJumps() also goes where a jump to a label of the text leads.
class Machine {
  public:
    static constexpr int kMemorySize = 0x10000;
    static constexpr std::uint16_t kCodeStart = 0xA000;

    Machine(std::uint16_t workspacePointer, const SymbolTable& symbols);

    std::uint16_t workspacePointer() const { return workspace_; }
    std::uint16_t reg(int n) const;
    void setReg(int n, std::uint16_t value);
    std::uint8_t readByte(std::uint16_t address) const;
    std::uint16_t readWord(std::uint16_t address) const;
    std::uint16_t status() const { return status_; }
    bool cruBit(int bit) const { return cru_[static_cast<std::size_t>(bit)]; }
    // Used to set up a state; not recorded as program writes.
    void poke(std::uint16_t address, std::uint8_t value);
    void load(const std::vector<std::uint8_t>& image); // all 64 KiB
    void setStatus(std::uint16_t value) { status_ = value; }
    void setCruBit(int bit, bool value) { cru_[static_cast<std::size_t>(bit)] = value; }
    bool inWorkspace(std::uint16_t address) const;
    const std::vector<std::uint8_t>& memory() const { return memory_; }

    // Lays the lines out, then runs them in order. Comment lines ("*...") do
    // nothing; a line that starts with a label ("C$1 ...") runs the
    // instruction after it, and a label alone or with EQU does nothing. Text
    // after the operand field is a comment. Operands are read as an assembler
    // reads them: character constants ("' '" is 32), labels, "$", and register
    // fields written as expressions ("8+1" is register 9). Throws
    // ExecutionError, naming the line, on an unknown mnemonic or symbol, a
    // bad register or any other line it does not understand.
    void run(const std::vector<std::string>& lines);
    // Runs the lines as run() does, but a jump to a label of the lines (a plain name defined by
    // one line) goes there when its condition holds, within `options.takenBack` for a jump back.
    // Every jump is still an observation, with where it leads.
    void runFollowingJumps(const std::vector<std::string>& lines, const FlowOptions& options);
    // Lays out one line after those run or executed before, and runs it.
    void execute(const std::string& line);

    // Every store the program made to memory outside the workspace.
    const std::vector<MemoryWrite>& writes() const { return writes_; }
    // Every CRU bit the program set, and every observation point it passed.
    const std::vector<CruWrite>& cruWrites() const { return cruWrites_; }
    const std::vector<Observation>& observations() const { return observations_; }
    // The observable state now.
    State state() const;

  private:
    struct Operand;
    using Opcode = detail::Opcode;
    // Where a line was laid out, and where the next one starts.
    struct Placement {
        std::uint16_t address = 0;
        std::uint16_t next = 0;
    };
    static int instructionBytes(const std::string& mnemonic, const std::string& operands);
    Placement layOut(const std::string& line);
    void runLine(const std::string& line);
    Operand parseOperand(const std::string& text, bool labelsAllowed = false) const;
    int parseRegister(const std::string& text) const;
    std::uint16_t resolve(const Operand& op, bool isByte);
    std::uint16_t evaluate(const std::string& expression, bool labelsAllowed = false) const;
    std::uint16_t symbolValue(const std::string& name, const std::string& expression,
                              bool labelsAllowed) const;
    std::uint16_t read(std::uint16_t address, bool isByte) const;
    void write(std::uint16_t address, std::uint16_t value, bool isByte);
    void writeByte(std::uint16_t address, std::uint8_t value);
    void writeWord(std::uint16_t address, std::uint16_t value);
    void writeCru(int bit, bool value);
    int cruAddress(int displacement) const;
    std::uint16_t registerAddress(int n) const;
    void apply(const detail::AluResult& result, std::uint16_t address, bool isByte);
    void observe(const std::string& text, bool transfers, JumpKind jump = JumpKind::Out);
    void runLines(const std::vector<std::string>& lines, bool followJumps);

    void executeTwoGeneral(const Opcode& op, const std::string& operands);
    void executeOneGeneral(const Opcode& op, const std::string& operand);
    void executeImmediate(const Opcode& op, const std::string& operands);
    void executeRegisterSource(const Opcode& op, const std::string& operands);
    void executeShift(const Opcode& op, const std::string& operands);
    void executeMultiply(const std::string& operands);
    void executeDivide(const std::string& operands);
    void executeCruBit(const std::string& mnemonic, const std::string& operand);
    void executeCruTransfer(const std::string& mnemonic, const std::string& operands);
    void executeStoreRegister(const std::string& mnemonic, const std::string& operand);
    void executeTransfer(const std::string& mnemonic, const std::string& operands,
                         const std::string& text);

    std::uint16_t workspace_;
    SymbolTable symbols_;
    std::vector<std::uint8_t> memory_;
    std::uint16_t status_ = 0;
    std::bitset<kCruBits> cru_;
    std::vector<MemoryWrite> writes_;
    std::vector<CruWrite> cruWrites_;
    std::vector<Observation> observations_;
    std::size_t line_ = 0;                // the line run() is executing
    std::uint16_t location_ = kCodeStart; // the address of the line being run, "$"
    // The labels of the lines laid out; no value for one defined twice.
    std::map<std::string, std::optional<std::uint16_t>> labels_;
    // While following jumps: the line each label stands on, the next line to run, the times
    // each jump back was taken, and the options.
    bool followJumps_ = false;
    FlowOptions flow_;
    std::map<std::string, std::size_t> labelLines_;
    std::size_t next_ = 0;
    std::map<std::size_t, int> takenBack_;
};

// What compareRuns compares besides registers, memory and the CRU.
struct CompareOptions {
    // The status register, and so the way each conditional jump goes. Off by
    // default: some rewrites leave other status bits than the lines they
    // replace, a known limit; STST still shows a difference in a register.
    bool compareStatus = false;
    // The stack pointer both runs started from, or 0. When set, stores into the stack below it
    // (the pushes of temporaries, live or popped) are left out of the ordered write lists: a
    // rewrite that drops a push leaves out a store whose word a later push writes again, and
    // only the value that word holds can be seen. Live words are still compared as memory.
    std::uint16_t stackBase = 0;
    // Runs that follow jumps. At a jump ahead to a label only where it leads and the state but
    // registers 8 and 9 are compared (a proof follows such a jump, so the value of either may
    // be dead there); at every other jump the full state, and whether it is taken.
    bool followsJumps = false;
    // The compiler's calling convention (see FlowOptions): at a call or a return register 9 is
    // not compared, and at a call of a routine named here only its argument words from the
    // stack pointer up, each run's own, stand for the stack (the routine reads nothing above
    // them, and may be called with the stack pointer elsewhere), and register 8 only where the
    // routine reads it.
    bool callingConvention = false;
    const Routines* routines = nullptr;
};

// Compares two finished runs that started from the same state, first at each
// observation point (both runs must pass the same points, with the same line
// text), then at the end. At each: every register but R11 (which " BL 15"
// clobbers with a return address), all memory but the workspace and the dead
// stack [stackFloor, R14 there), the ordered lists of writes so far outside
// the workspace, that dead stack and the pushes below options.stackBase, the
// CRU bits and the ordered CRU writes so far. Returns an empty text when they agree, else a
// description of the first difference, which starts "point N: " when it is at a point.
std::string compareRuns(const Machine& expected, const Machine& actual, std::uint16_t stackFloor,
                        const CompareOptions& options = {});

} // namespace semantics
