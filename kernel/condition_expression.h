// CONDITION_EXPRESSION: a boolean formula over tag names ('&', '|', '!', parentheses), parsed
// once into postfix order by EXPRESSION_TOKENIZER and evaluated against a TAG_SET.
#pragma once

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"
#include "kernel/tag_set.h"

namespace KMT
{
// Infix to postfix by operator precedence; also knows the arithmetic operator characters.
class EXPRESSION_TOKENIZER
{
public:
    enum STATE : i32
    {
        STATE_IDLE = 0,
        STATE_PARSING = 1,
        STATE_DONE = 2,
        STATE_UNBALANCED = -1,
        STATE_STACK_EXHAUSTED = -2,
    };

    static bool IsOperator(char c);
    // '!', '*', '/' 2; '&', '+', '-', '|' 1; '^' 3; '(' and anything else 0.
    static i32 OperatorLevel(char c);

    bool Run(const STRING& text);

    ARRAY<STRING> _output;
    i32 _state = STATE_IDLE;
    i32 _readingOperand = 0;
    STRING* _token = nullptr;
    ARRAY<char> _stack;

private:
    void Fail(i32 state);
};

struct CONDITION_ENTRY
{
    char _operator; // '!', '&', '|', or 0 for an operand
    TAG_RECORD* _operand;
};

class CONDITION_EXPRESSION
{
public:
    // Values the evaluation stack holds at once.
    static constexpr u32 MAX_DEPTH = 32;

    CONDITION_EXPRESSION() = default;
    CONDITION_EXPRESSION(const CONDITION_EXPRESSION&) = delete;
    CONDITION_EXPRESSION& operator=(const CONDITION_EXPRESSION&) = delete;
    ~CONDITION_EXPRESSION() { Clear(); }

    bool Parse(const STRING& text);
    bool Evaluate(const TAG_SET& set) const;
    void Clear();
    void AddOperandsTo(TAG_SET& set) const;

    u32 GetEntryCount() const { return _entries.GetCount(); }
    const CONDITION_ENTRY& GetEntry(u32 index) const { return _entries[index]; }

    ARRAY<CONDITION_ENTRY> _entries;
    u8 _defaultResult = 0;
    u8 _valid = 0;
};
} // namespace KMT
