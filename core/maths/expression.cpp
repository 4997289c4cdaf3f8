// The expression evaluator: tokenizer, recursive-descent parser, node kinds and the built-in
// functions of animated parameters.
#include "core/maths/expression.h"

#include "core/core_hooks.h"
#include "core/mem.h"
#include "core/string.h"
#include "core/maths/lcg_random.h"
#include "core/maths/noise.h"
#include "core/maths/scalar_maths.h"
#include "core/maths/vector_primitives.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace KMT
{
namespace
{
// The octave records read by "noise", "noise2" and "noise3"; constant from the start, so
// evaluators built on several threads never race on them.
constexpr FRACTAL_NOISE_PARAMS NOISE_PARAMS[3] = {{1, 0.5f}, {2, 0.5f}, {3, 0.5f}};

// Double to float as the hardware rounds it; out-of-range values become infinities rather than
// the undefined conversion of the language.
float Narrow(double value)
{
    if (value > static_cast<double>(FLT_MAX))
    {
        if (value - static_cast<double>(FLT_MAX) >= std::ldexp(1.0, 103))
            return HUGE_VALF;
        return FLT_MAX;
    }
    if (value < -static_cast<double>(FLT_MAX))
    {
        if (-static_cast<double>(FLT_MAX) - value >= std::ldexp(1.0, 103))
            return -HUGE_VALF;
        return -FLT_MAX;
    }
    return static_cast<float>(value);
}

double FractionalPart(double x)
{
    return x - std::floor(x);
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <typename ENTRY> const ENTRY* FindEntry(const ARRAY<ENTRY>& table, const char* name)
{
    for (const ENTRY& entry : table)
    {
        if (std::strcmp(entry._name, name) == 0)
            return &entry;
    }
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Nodes

EXPRESSION_NODE* EXPRESSION_CONSTANT::Clone() const
{
    return new EXPRESSION_CONSTANT(_value);
}

EXPRESSION_NODE* EXPRESSION_VARIABLE::Clone() const
{
    return new EXPRESSION_VARIABLE(_address);
}

EXPRESSION_NODE* EXPRESSION_CALL0::Clone() const
{
    return new EXPRESSION_CALL0(_function);
}

EXPRESSION_CALL1::~EXPRESSION_CALL1()
{
    delete _a;
}
EXPRESSION_NODE* EXPRESSION_CALL1::Clone() const
{
    EXPRESSION_CALL1* copy = new EXPRESSION_CALL1(_function);
    copy->_a = _a ? _a->Clone() : nullptr;
    return copy;
}
void EXPRESSION_CALL1::SetSeeds(u32 first, u32 second)
{
    _a->SetSeeds(first, second);
}

EXPRESSION_CALL2::~EXPRESSION_CALL2()
{
    delete _a;
    delete _b;
}
double EXPRESSION_CALL2::Evaluate() const
{
    const double b = _b->Evaluate();
    const double a = _a->Evaluate();
    return _function(a, b);
}
EXPRESSION_NODE* EXPRESSION_CALL2::Clone() const
{
    EXPRESSION_CALL2* copy = new EXPRESSION_CALL2(_function);
    copy->_a = _a ? _a->Clone() : nullptr;
    copy->_b = _b ? _b->Clone() : nullptr;
    return copy;
}
void EXPRESSION_CALL2::SetSeeds(u32 first, u32 second)
{
    _a->SetSeeds(first, second);
    _b->SetSeeds(first, second);
}

EXPRESSION_CALL3::~EXPRESSION_CALL3()
{
    delete _a;
    delete _b;
    delete _c;
}
double EXPRESSION_CALL3::Evaluate() const
{
    const double c = _c->Evaluate();
    const double b = _b->Evaluate();
    const double a = _a->Evaluate();
    return _function(a, b, c);
}
EXPRESSION_NODE* EXPRESSION_CALL3::Clone() const
{
    EXPRESSION_CALL3* copy = new EXPRESSION_CALL3(_function);
    copy->_a = _a ? _a->Clone() : nullptr;
    copy->_b = _b ? _b->Clone() : nullptr;
    copy->_c = _c ? _c->Clone() : nullptr;
    return copy;
}
void EXPRESSION_CALL3::SetSeeds(u32 first, u32 second)
{
    _a->SetSeeds(first, second);
    _b->SetSeeds(first, second);
    _c->SetSeeds(first, second);
}

EXPRESSION_NODE* EXPRESSION_SEED_CALL::Clone() const
{
    EXPRESSION_SEED_CALL* copy = new EXPRESSION_SEED_CALL(_function);
    copy->_first = _first;
    copy->_second = _second;
    return copy;
}

EXPRESSION_NEGATE::~EXPRESSION_NEGATE()
{
    delete _child;
}
EXPRESSION_NODE* EXPRESSION_NEGATE::Clone() const
{
    return new EXPRESSION_NEGATE(_child->Clone());
}

// A chain 'a + b + c ...' is a spine of operators along the right operands; every walk below
// follows the spine in a loop, so a chain of any length costs no stack.
EXPRESSION_OPERATOR::~EXPRESSION_OPERATOR()
{
    delete _left;
    EXPRESSION_NODE* right = _right;
    while (right)
    {
        EXPRESSION_OPERATOR* spine = right->AsOperator();
        if (!spine)
        {
            delete right;
            break;
        }
        right = spine->_right;
        spine->_right = nullptr;
        delete spine;
    }
}

namespace
{
bool IsKnownOperator(i32 code)
{
    return code >= EO_PLUS && code <= EO_DIVIDE;
}

double Combine(i32 code, double left, double right)
{
    switch (code)
    {
    case EO_PLUS:
        return left + right;
    case EO_MINUS:
        return left - right;
    case EO_TIMES:
        return left * right;
    default:
        return left / right;
    }
}

// The operators of a spine waiting for their right operand, with the left value already taken
// (every operator but plus takes its left operand first). Short chains stay on the stack.
class PENDING_OPERATORS
{
public:
    struct ENTRY
    {
        const EXPRESSION_OPERATOR* _node;
        double _left;
    };

    PENDING_OPERATORS() = default;
    PENDING_OPERATORS(const PENDING_OPERATORS&) = delete;
    PENDING_OPERATORS& operator=(const PENDING_OPERATORS&) = delete;
    ~PENDING_OPERATORS()
    {
        if (_entries != _inline)
            MEM::Free(_entries);
    }

    void Push(const EXPRESSION_OPERATOR* node, double left)
    {
        if (_count == _capacity)
            Grow();
        _entries[_count++] = ENTRY{node, left};
    }
    bool IsEmpty() const { return _count == 0; }
    ENTRY Pop() { return _entries[--_count]; }

private:
    void Grow()
    {
        const u32 capacity = _capacity * 2;
        ENTRY* entries = static_cast<ENTRY*>(MEM::Allocate(capacity * static_cast<u32>(sizeof(ENTRY))));
        std::memcpy(entries, _entries, _count * sizeof(ENTRY));
        if (_entries != _inline)
            MEM::Free(_entries);
        _entries = entries;
        _capacity = capacity;
    }

    static constexpr u32 INLINE_COUNT = 8;
    ENTRY _inline[INLINE_COUNT];
    ENTRY* _entries = _inline;
    u32 _count = 0;
    u32 _capacity = INLINE_COUNT;
};
} // namespace

// The same values, in the same order of evaluation, as evaluating each operator by itself:
// plus takes its right operand first, the others their left operand first.
double EXPRESSION_OPERATOR::Evaluate() const
{
    PENDING_OPERATORS pending;
    const EXPRESSION_OPERATOR* node = this;
    double value = 0.0;
    for (;;)
    {
        if (!IsKnownOperator(node->_operator))
            break; // an unknown code gives 0 and evaluates nothing below it
        pending.Push(node, node->_operator == EO_PLUS ? 0.0 : node->_left->Evaluate());
        const EXPRESSION_OPERATOR* next = node->_right->AsOperator();
        if (!next)
        {
            value = node->_right->Evaluate();
            break;
        }
        node = next;
    }
    while (!pending.IsEmpty())
    {
        const PENDING_OPERATORS::ENTRY entry = pending.Pop();
        const i32 code = entry._node->_operator;
        const double left = code == EO_PLUS ? entry._node->_left->Evaluate() : entry._left;
        value = Combine(code, left, value);
    }
    return value;
}

EXPRESSION_NODE* EXPRESSION_OPERATOR::Clone() const
{
    EXPRESSION_OPERATOR* root = new EXPRESSION_OPERATOR(_left->Clone(), nullptr, _operator);
    EXPRESSION_OPERATOR* last = root;
    const EXPRESSION_NODE* right = _right;
    while (const EXPRESSION_OPERATOR* spine = right->AsOperator())
    {
        EXPRESSION_OPERATOR* copy = new EXPRESSION_OPERATOR(spine->_left->Clone(), nullptr, spine->_operator);
        last->_right = copy;
        last = copy;
        right = spine->_right;
    }
    last->_right = right->Clone();
    return root;
}

void EXPRESSION_OPERATOR::SetSeeds(u32 first, u32 second)
{
    EXPRESSION_OPERATOR* node = this;
    for (;;)
    {
        node->_left->SetSeeds(first, second);
        EXPRESSION_OPERATOR* next = node->_right->AsOperator();
        if (!next)
        {
            node->_right->SetSeeds(first, second);
            return;
        }
        node = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Built-in functions

namespace EXPRESSION_BUILTINS
{
double Abs(double x)
{
    return std::fabs(x);
}
double Sin(double x)
{
    const float xf = Narrow(x);
    const float r = xf - std::trunc(xf / 6.2831855f) * 6.2831855f;
    __m128 s, c;
    VectorSinCos(_mm_set1_ps(r), &s, &c);
    return _mm_cvtss_f32(s);
}
double Cos(double x)
{
    const float xf = Narrow(x);
    const float r = xf - std::trunc(xf / 6.2831855f) * 6.2831855f;
    __m128 s, c;
    VectorSinCos(_mm_set1_ps(r), &s, &c);
    return _mm_cvtss_f32(c);
}
double Tan(double x)
{
    return ::KMT::Tan(Narrow(x));
}
double Asin(double x)
{
    return ::KMT::Asin(Narrow(x));
}
double Acos(double x)
{
    return ::KMT::Acos(Narrow(x));
}
double Atan(double x)
{
    return ::KMT::Atan(Narrow(x));
}
double Pow(double a, double b)
{
    return std::pow(a, b);
}
double Noise(double x)
{
    return FractalNoise(Narrow(x), NOISE_PARAMS[0]);
}
double Noise2(double x)
{
    return FractalNoise(Narrow(x), NOISE_PARAMS[1]);
}
double Noise3(double x)
{
    return FractalNoise(Narrow(x), NOISE_PARAMS[2]);
}
double Sqrt(double x)
{
    return ::KMT::Sqrt(Narrow(x));
}
double Clamp(double x)
{
    if (x < 0.0)
        return 0.0;
    return x < 1.0 ? x : 1.0;
}
double Floor(double x)
{
    return std::floor(x);
}
double Saw(double x)
{
    return FractionalPart(x);
}
double Square(double x)
{
    return FractionalPart(x) > 0.5 ? 1.0 : 0.0;
}
double Triangle(double x)
{
    const double f = FractionalPart(x);
    return f < 0.5 ? 2.0 * f : 1.0 - 2.0 * f;
}
double Fade3_0(double x)
{
    const double f = FractionalPart(x);
    if (f <= 0.33333)
        return 3.0 * f;
    if (f <= 0.66666)
        return 2.0 - 3.0 * f;
    return 0.0;
}
double Fade3_1(double x)
{
    return Fade3_0(x + 0.33333);
}
double Fade3_2(double x)
{
    return Fade3_0(x + 0.66666);
}
double Time()
{
    const CORE_HOOKS& hooks = GetCoreHooks();
    return hooks._expressionTime ? hooks._expressionTime() : 0.0;
}
double Delta()
{
    const CORE_HOOKS& hooks = GetCoreHooks();
    return hooks._expressionDelta ? hooks._expressionDelta() : 0.0;
}
double Pi()
{
    return 3.14159265358979f;
}
float StateToUnit(u32 state)
{
    // Exponent 128 puts the value in [2, 4); the mantissa takes the state's upper bytes reversed.
    const u32 bits = 0x40000000u | (__builtin_bswap32(state) & 0x007FFFFFu);
    return (std::bit_cast<float>(bits) - 2.0f) * 0.5f;
}
double Rnd()
{
    RandomBelow(0);
    return StateToUnit(GetRandomSeed());
}
double Lerp(double a, double b, double c)
{
    const float af = Narrow(a);
    return af + (Narrow(b) - af) * Narrow(c);
}
double Remap(double a, double b, double c)
{
    const float d = Narrow((a - b) / (c - b));
    if (d < 0.0f)
        return 0.0;
    return d > 1.0f ? 1.0 : d;
}
double Seed(u32 first, u32)
{
    return StateToUnit(LCG_RANDOM::Step(first));
}
double SeedCatalog(u32, u32 second)
{
    return StateToUnit(LCG_RANDOM::Step(second));
}
} // namespace EXPRESSION_BUILTINS

// ---------------------------------------------------------------------------------------------
// Evaluator

EXPRESSION_EVALUATOR::EXPRESSION_EVALUATOR()
{
    using namespace EXPRESSION_BUILTINS;
    using F1 = EXPRESSION_FUNCTION_ENTRY<EXPRESSION_FUNCTION1>;
    _functions1.PushBack(F1{"abs", Abs});
    _functions1.PushBack(F1{"sin", EXPRESSION_BUILTINS::Sin});
    _functions1.PushBack(F1{"cos", EXPRESSION_BUILTINS::Cos});
    _functions1.PushBack(F1{"tan", EXPRESSION_BUILTINS::Tan});
    _functions1.PushBack(F1{"asin", EXPRESSION_BUILTINS::Asin});
    _functions1.PushBack(F1{"acos", EXPRESSION_BUILTINS::Acos});
    _functions1.PushBack(F1{"atan", EXPRESSION_BUILTINS::Atan});
    _functions2.PushBack(EXPRESSION_FUNCTION_ENTRY<EXPRESSION_FUNCTION2>{"pow", EXPRESSION_BUILTINS::Pow});
    _functions1.PushBack(F1{"noise", Noise});
    _functions1.PushBack(F1{"noise2", Noise2});
    _functions1.PushBack(F1{"noise3", Noise3});
    _functions1.PushBack(F1{"sqrt", EXPRESSION_BUILTINS::Sqrt});
    _functions1.PushBack(F1{"clamp", Clamp});
    _functions1.PushBack(F1{"floor", Floor});
    _functions1.PushBack(F1{"saw", Saw});
    _functions1.PushBack(F1{"square", Square});
    _functions1.PushBack(F1{"triangle", Triangle});
    _functions1.PushBack(F1{"fade3_0", Fade3_0});
    _functions1.PushBack(F1{"fade3_1", Fade3_1});
    _functions1.PushBack(F1{"fade3_2", Fade3_2});
    using F0 = EXPRESSION_FUNCTION_ENTRY<EXPRESSION_FUNCTION0>;
    _functions0.PushBack(F0{"time", EXPRESSION_BUILTINS::Time});
    _functions0.PushBack(F0{"delta", Delta});
    _functions0.PushBack(F0{"pi", Pi});
    _functions0.PushBack(F0{"rnd", Rnd});
    using F3 = EXPRESSION_FUNCTION_ENTRY<EXPRESSION_FUNCTION3>;
    _functions3.PushBack(F3{"lerp", Lerp});
    _functions3.PushBack(F3{"remap", Remap});
    using FS = EXPRESSION_FUNCTION_ENTRY<EXPRESSION_SEED_FUNCTION>;
    _seedFunctions.PushBack(FS{"seed", Seed});
    _seedFunctions.PushBack(FS{"seed_catalog", SeedCatalog});
}

EXPRESSION_EVALUATOR::~EXPRESSION_EVALUATOR() = default;

EXPRESSION_NODE* EXPRESSION_EVALUATOR::FindName(const char* name, bool* notFound) const
{
    *notFound = false;
    if (const auto* entry = FindEntry(_variables, name))
        return new EXPRESSION_VARIABLE(entry->_address);
    if (const auto* entry = FindEntry(_functions0, name))
        return new EXPRESSION_CALL0(entry->_function);
    if (const auto* entry = FindEntry(_functions1, name))
        return new EXPRESSION_CALL1(entry->_function);
    if (const auto* entry = FindEntry(_functions2, name))
        return new EXPRESSION_CALL2(entry->_function);
    if (const auto* entry = FindEntry(_functions3, name))
        return new EXPRESSION_CALL3(entry->_function);
    if (const auto* entry = FindEntry(_seedFunctions, name))
        return new EXPRESSION_SEED_CALL(entry->_function);
    *notFound = true;
    return new EXPRESSION_CONSTANT(0.0f);
}

void EXPRESSION_EVALUATOR::NextToken(const char*& position, EXPRESSION_TOKEN& token) const
{
    while (IsAsciiBlank(*position))
        ++position;
    const char* start = position;
    const char c = *position;
    if (c == 0)
    {
        token._text = "$";
        token._kind = ET_END;
        return;
    }
    i32 kind;
    switch (c)
    {
    case '(':
        kind = ET_OPEN;
        break;
    case ')':
        kind = ET_CLOSE;
        break;
    case '*':
        kind = ET_TIMES;
        break;
    case '+':
        kind = ET_PLUS;
        break;
    case ',':
        kind = ET_COMMA;
        break;
    case '-':
        kind = ET_MINUS;
        break;
    case '/':
        kind = ET_DIVIDE;
        break;
    default:
        kind = -1;
        break;
    }
    if (kind >= 0)
    {
        ++position;
    }
    else if (IsAsciiDigit(c) || c == '.')
    {
        while (IsAsciiDigit(*position))
            ++position;
        if (*position == '.')
        {
            ++position;
            while (IsAsciiDigit(*position))
                ++position;
        }
        kind = ET_NUMBER;
    }
    else if (IsLetter(c))
    {
        while (IsLetter(*position) || IsAsciiDigit(*position) || *position == '_')
            ++position;
        kind = ET_NAME;
    }
    else
    {
        ++position;
        kind = ET_UNRECOGNISED;
    }
    token._text.Assign(start, static_cast<i32>(position - start));
    token._kind = kind;
}

bool EXPRESSION_EVALUATOR::Tokenize(const char* text, ARRAY<EXPRESSION_TOKEN>& tokens) const
{
    const char* position = text;
    for (;;)
    {
        EXPRESSION_TOKEN token;
        NextToken(position, token);
        if (token._kind == ET_UNRECOGNISED)
            return false;
        const bool end = token._kind == ET_END;
        tokens.PushBack(static_cast<EXPRESSION_TOKEN&&>(token));
        if (end)
            return true;
    }
}

struct EXPRESSION_EVALUATOR::PARSER
{
    const EXPRESSION_EVALUATOR& _evaluator;
    const ARRAY<EXPRESSION_TOKEN>& _tokens;
    u32 _position = 0;
    u32 _depth = 0;

    // Counts factors inside factors (parentheses, unary minus, call arguments) so that hostile
    // nesting fails the parse instead of the stack. Operator chains are parsed in loops and do
    // not count.
    struct NESTING_GUARD
    {
        PARSER& _parser;
        explicit NESTING_GUARD(PARSER& parser) : _parser(parser) { ++_parser._depth; }
        ~NESTING_GUARD() { --_parser._depth; }
        bool TooDeep() const { return _parser._depth > MAX_NESTING_DEPTH; }
    };

    i32 Peek() const { return _position < _tokens.GetCount() ? _tokens[_position]._kind : ET_END; }
    bool Accept(i32 kind)
    {
        if (Peek() != kind)
            return false;
        ++_position;
        return true;
    }

    // operand [op operand ...] of one level, grouped from the right as the grammar reads it
    // ('a - b - c' is a - (b - c)): the operands are gathered in a loop, then joined from the last.
    EXPRESSION_NODE* Chain(EXPRESSION_NODE* (PARSER::*operand)(), i32 firstKind, i32 secondKind,
                           i32 firstCode, i32 secondCode)
    {
        EXPRESSION_NODE* first = (this->*operand)();
        if (!first)
            return nullptr;
        i32 kind = Peek();
        if (kind != firstKind && kind != secondKind)
            return first;
        ARRAY<EXPRESSION_NODE*> operands;
        ARRAY<i32> codes;
        operands.PushBack(first);
        bool ok = true;
        while (kind == firstKind || kind == secondKind)
        {
            ++_position;
            codes.PushBack(kind == firstKind ? firstCode : secondCode);
            EXPRESSION_NODE* next = (this->*operand)();
            if (!next)
            {
                ok = false;
                break;
            }
            operands.PushBack(next);
            kind = Peek();
        }
        if (!ok)
        {
            for (EXPRESSION_NODE* node : operands)
                delete node;
            return nullptr;
        }
        EXPRESSION_NODE* node = operands[operands.GetCount() - 1];
        for (u32 i = codes.GetCount(); i-- > 0;)
            node = new EXPRESSION_OPERATOR(operands[i], node, codes[i]);
        return node;
    }

    EXPRESSION_NODE* Expression() { return Chain(&PARSER::Term, ET_PLUS, ET_MINUS, EO_PLUS, EO_MINUS); }

    EXPRESSION_NODE* Term() { return Chain(&PARSER::Factor, ET_TIMES, ET_DIVIDE, EO_TIMES, EO_DIVIDE); }

    EXPRESSION_NODE* Factor()
    {
        NESTING_GUARD guard(*this);
        if (guard.TooDeep())
            return nullptr;
        const i32 kind = Peek();
        if (kind == ET_NUMBER)
        {
            const char* text = _tokens[_position]._text.GetData();
            ++_position;
            return new EXPRESSION_CONSTANT(Narrow(std::atof(text)));
        }
        if (kind == ET_NAME)
        {
            bool notFound = false;
            EXPRESSION_NODE* node = _evaluator.FindName(_tokens[_position]._text.GetData(), &notFound);
            ++_position;
            return node ? Arguments(node) : nullptr;
        }
        if (kind == ET_MINUS)
        {
            ++_position;
            EXPRESSION_NODE* child = Factor();
            return child ? new EXPRESSION_NEGATE(child) : nullptr;
        }
        if (kind == ET_OPEN)
        {
            ++_position;
            EXPRESSION_NODE* inner = Expression();
            if (!inner)
                return nullptr;
            if (!Accept(ET_CLOSE))
            {
                delete inner;
                return nullptr;
            }
            return inner;
        }
        return nullptr;
    }

    // The parenthesised arguments of a call node; leaves answer false and stand alone.
    EXPRESSION_NODE* Arguments(EXPRESSION_NODE* node)
    {
        i32 count = 0;
        if (!node->GetArgumentCount(&count))
            return node;
        EXPRESSION_NODE* arguments[3] = {nullptr, nullptr, nullptr};
        bool ok = Accept(ET_OPEN);
        for (i32 i = 0; ok && i < count; ++i)
        {
            if (i > 0 && !Accept(ET_COMMA))
            {
                ok = false;
                break;
            }
            arguments[i] = Expression();
            ok = arguments[i] != nullptr;
        }
        ok = ok && Accept(ET_CLOSE);
        // The node takes its children at once, so a failure deletes them with it.
        if (count == 1)
            static_cast<EXPRESSION_CALL1*>(node)->_a = arguments[0];
        else if (count == 2)
        {
            static_cast<EXPRESSION_CALL2*>(node)->_a = arguments[0];
            static_cast<EXPRESSION_CALL2*>(node)->_b = arguments[1];
        }
        else
        {
            static_cast<EXPRESSION_CALL3*>(node)->_a = arguments[0];
            static_cast<EXPRESSION_CALL3*>(node)->_b = arguments[1];
            static_cast<EXPRESSION_CALL3*>(node)->_c = arguments[2];
        }
        if (!ok)
        {
            delete node;
            return nullptr;
        }
        return node;
    }
};

EXPRESSION_NODE* EXPRESSION_EVALUATOR::Parse(const ARRAY<EXPRESSION_TOKEN>& tokens) const
{
    PARSER parser{*this, tokens};
    return parser.Expression();
}

EXPRESSION_NODE* EXPRESSION_EVALUATOR::Compile(const char* text)
{
    if (text == nullptr)
        text = "";
    EXPRESSION_NODE* root = nullptr;
    if (strnlen(text, MAX_TEXT_LENGTH + 1) <= MAX_TEXT_LENGTH)
    {
        ARRAY<EXPRESSION_TOKEN> tokens;
        if (Tokenize(text, tokens))
            root = Parse(tokens);
    }
    if (root == nullptr)
        root = new EXPRESSION_CONSTANT(0.0f);
    return root;
}

// ---------------------------------------------------------------------------------------------
// List

void EXPRESSION_LIST::Compile(const STRING& text, EXPRESSION_EVALUATOR& evaluator)
{
    Clear();
    if (text.GetLength() == 0 || text.GetData()[0] == 0)
        return;
    ARRAY<STRING> pieces;
    SplitString(pieces, text, STRING(";"));
    const u32 count = pieces.GetCount();
    // The pointer array's byte size must not wrap.
    if (count == 0 || count > 0x1FFFFFFFu)
        return;
    _nodes =
        static_cast<EXPRESSION_NODE**>(MEM::Allocate(count * static_cast<u32>(sizeof(EXPRESSION_NODE*))));
    _count = count;
    for (u32 i = 0; i < count; ++i)
        _nodes[i] = evaluator.Compile(pieces[i].GetData());
}

void EXPRESSION_LIST::Clear()
{
    for (u32 i = 0; i < _count; ++i)
        delete _nodes[i];
    if (_nodes)
        MEM::Free(_nodes);
    _nodes = nullptr;
    _count = 0;
}
} // namespace KMT
