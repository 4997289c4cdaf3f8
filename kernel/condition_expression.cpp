// The operator-precedence tokenizer and the condition expressions built on it.
#include "kernel/condition_expression.h"

#include "core/hash.h"

namespace KMT
{
// ---------------------------------------------------------------------------------------------
// EXPRESSION_TOKENIZER

bool EXPRESSION_TOKENIZER::IsOperator(char c)
{
    return c == '!' || c == '*' || c == '/' || c == '&' || c == '+' || c == '-' || c == '|' || c == '^';
}

i32 EXPRESSION_TOKENIZER::OperatorLevel(char c)
{
    switch (c)
    {
    case '!':
    case '*':
    case '/':
        return 2;
    case '&':
    case '+':
    case '-':
    case '|':
        return 1;
    case '^':
        return 3;
    default:
        return 0;
    }
}

void EXPRESSION_TOKENIZER::Fail(i32 state)
{
    _state = state;
    _stack.Clear();
    _output.Clear();
    _token = nullptr;
    _readingOperand = 0;
}

bool EXPRESSION_TOKENIZER::Run(const STRING& text)
{
    const char* chars = text.GetData();
    const i32 length = text.GetLength();
    i32 opened = 0;
    i32 closed = 0;
    for (i32 i = 0; i < length; ++i)
    {
        opened += chars[i] == '(';
        closed += chars[i] == ')';
    }
    if (opened != closed)
    {
        Fail(STATE_UNBALANCED);
        return false;
    }

    _stack.Clear();
    _output.Clear();
    _token = nullptr;
    _readingOperand = 0;
    _stack.PushBack('(');
    _state = STATE_PARSING;
    for (i32 i = 0; i < length; ++i)
    {
        const char c = chars[i];
        if (c == '\t' || c == ' ')
            continue; // an operand goes on across blanks
        if (c == '(')
        {
            _readingOperand = 0;
            _stack.PushBack('(');
        }
        else if (c == ')')
        {
            _readingOperand = 0;
            for (;;)
            {
                if (_stack.IsEmpty())
                {
                    _state = STATE_STACK_EXHAUSTED;
                    break;
                }
                const char top = _stack.GetLastElement();
                _stack.PopBack();
                if (top == '(')
                    break;
                _output.PushBack(STRING(&top, 1));
            }
        }
        else if (IsOperator(c))
        {
            // One pop at most: a & !b | c reads as a & (!b | c).
            if (!_stack.IsEmpty() && OperatorLevel(_stack.GetLastElement()) >= OperatorLevel(c))
            {
                const char top = _stack.GetLastElement();
                _stack.PopBack();
                _output.PushBack(STRING(&top, 1));
            }
            _readingOperand = 0;
            _stack.PushBack(c);
        }
        else
        {
            if (!_readingOperand)
            {
                _output.PushBack(STRING());
                _readingOperand = 1;
            }
            _token = &_output.GetLastElement();
            _token->AppendBuffer(&c, 1);
        }
        if (_state < 0)
        {
            Fail(_state);
            return false;
        }
    }
    // A ')' may have taken the bottom marker already: stop at an empty stack.
    while (!_stack.IsEmpty())
    {
        const char top = _stack.GetLastElement();
        _stack.PopBack();
        if (top == '(')
            break;
        _output.PushBack(STRING(&top, 1));
    }
    _stack.Clear();
    _token = nullptr;
    _readingOperand = 0;
    _state = STATE_DONE;
    return true;
}

// ---------------------------------------------------------------------------------------------
// CONDITION_EXPRESSION

bool CONDITION_EXPRESSION::Parse(const STRING& text)
{
    Clear();
    EXPRESSION_TOKENIZER tokenizer;
    bool valid = tokenizer.Run(text);
    if (valid)
    {
        for (const STRING& token : tokenizer._output)
        {
            const char first = token.GetLength() > 0 ? token[0] : 0;
            if (first == '!' || first == '&' || first == '|')
                _entries.PushBack(CONDITION_ENTRY{first, nullptr});
            else
                _entries.PushBack(CONDITION_ENTRY{0, new TAG_RECORD(token)});
        }
    }
    if (!_entries.IsEmpty())
    {
        i32 depth = 0;
        i32 deepest = 0;
        for (const CONDITION_ENTRY& entry : _entries)
        {
            if (entry._operator == '&' || entry._operator == '|')
            {
                if (depth <= 0)
                    valid = false;
                --depth;
            }
            else if (entry._operator == 0)
            {
                ++depth;
                deepest = depth > deepest ? depth : deepest;
            }
        }
        // The evaluation stack is one 32-bit word: deeper formulas are refused, not misread.
        valid = valid && depth == 1 && deepest <= static_cast<i32>(MAX_DEPTH);
    }
    if (!valid)
        Clear();
    _valid = valid ? 1 : 0;
    return valid;
}

bool CONDITION_EXPRESSION::Evaluate(const TAG_SET& set) const
{
    if (_entries.IsEmpty())
        return _defaultResult != 0;
    u32 stack = 0;
    for (const CONDITION_ENTRY& entry : _entries)
    {
        switch (entry._operator)
        {
        case 0:
            stack = (stack << 1) | (set.Contains(entry._operand->_id) ? 1u : 0u);
            break;
        case '!':
            stack ^= 1u;
            break;
        case '&':
            stack = ((stack >> 1) & ~1u) | ((stack & (stack >> 1)) & 1u);
            break;
        case '|':
            stack = ((stack >> 1) & ~1u) | ((stack | (stack >> 1)) & 1u);
            break;
        default:
            break;
        }
    }
    return (stack & 1u) != 0;
}

void CONDITION_EXPRESSION::Clear()
{
    for (CONDITION_ENTRY& entry : _entries)
        delete entry._operand;
    _entries.Clear();
}

void CONDITION_EXPRESSION::AddOperandsTo(TAG_SET& set) const
{
    for (const CONDITION_ENTRY& entry : _entries)
        if (entry._operator == 0)
            set.Add(*entry._operand);
}
} // namespace KMT
