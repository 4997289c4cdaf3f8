// The expression language of animated parameters: EXPRESSION_EVALUATOR compiles a text into a
// tree of EXPRESSION_NODEs that evaluates on its own; EXPRESSION_LIST holds the trees of "a;b;c".
#pragma once

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class EXPRESSION_NODE
{
public:
    EXPRESSION_NODE() = default;
    EXPRESSION_NODE(const EXPRESSION_NODE&) = delete;
    EXPRESSION_NODE& operator=(const EXPRESSION_NODE&) = delete;

    virtual double Evaluate() const = 0;
    // Deep copy of the subtree, seed values included; null when memory runs out.
    virtual EXPRESSION_NODE* Clone() const = 0;
    // Deletes the subtree.
    virtual ~EXPRESSION_NODE() = default;
    virtual void Reserved3() {}
    virtual bool Reserved4() const { return false; }
    // True, with the count, only for calls of one to three arguments.
    virtual bool GetArgumentCount(i32* count) const
    {
        *count = 0;
        return false;
    }
    virtual void SetSeeds(u32, u32) {}
    // The node as an operator, null for every other kind: long operator chains hang off the right
    // operand and are walked in loops rather than by recursion.
    virtual const class EXPRESSION_OPERATOR* AsOperator() const { return nullptr; }
    virtual class EXPRESSION_OPERATOR* AsOperator() { return nullptr; }
};

using EXPRESSION_FUNCTION0 = double (*)();
using EXPRESSION_FUNCTION1 = double (*)(double);
using EXPRESSION_FUNCTION2 = double (*)(double, double);
using EXPRESSION_FUNCTION3 = double (*)(double, double, double);
using EXPRESSION_SEED_FUNCTION = double (*)(u32 first, u32 second);

class EXPRESSION_CONSTANT : public EXPRESSION_NODE
{
public:
    explicit EXPRESSION_CONSTANT(float value) : _value(value) {}
    double Evaluate() const override { return _value; }
    EXPRESSION_NODE* Clone() const override;

    float _value;
};

class EXPRESSION_VARIABLE : public EXPRESSION_NODE
{
public:
    explicit EXPRESSION_VARIABLE(float* address) : _address(address) {}
    double Evaluate() const override { return *_address; }
    EXPRESSION_NODE* Clone() const override;

    float* _address;
};

class EXPRESSION_CALL0 : public EXPRESSION_NODE
{
public:
    explicit EXPRESSION_CALL0(EXPRESSION_FUNCTION0 function) : _function(function) {}
    double Evaluate() const override { return _function(); }
    EXPRESSION_NODE* Clone() const override;

    EXPRESSION_FUNCTION0 _function;
};

class EXPRESSION_CALL1 : public EXPRESSION_NODE
{
public:
    explicit EXPRESSION_CALL1(EXPRESSION_FUNCTION1 function) : _function(function) {}
    ~EXPRESSION_CALL1() override;
    double Evaluate() const override { return _function(_a->Evaluate()); }
    EXPRESSION_NODE* Clone() const override;
    bool GetArgumentCount(i32* count) const override
    {
        *count = 1;
        return true;
    }
    void SetSeeds(u32 first, u32 second) override;

    EXPRESSION_FUNCTION1 _function;
    EXPRESSION_NODE* _a = nullptr;
};

class EXPRESSION_CALL2 : public EXPRESSION_NODE
{
public:
    explicit EXPRESSION_CALL2(EXPRESSION_FUNCTION2 function) : _function(function) {}
    ~EXPRESSION_CALL2() override;
    double Evaluate() const override;
    EXPRESSION_NODE* Clone() const override;
    bool GetArgumentCount(i32* count) const override
    {
        *count = 2;
        return true;
    }
    void SetSeeds(u32 first, u32 second) override;

    EXPRESSION_FUNCTION2 _function;
    EXPRESSION_NODE* _a = nullptr;
    EXPRESSION_NODE* _b = nullptr;
};

class EXPRESSION_CALL3 : public EXPRESSION_NODE
{
public:
    explicit EXPRESSION_CALL3(EXPRESSION_FUNCTION3 function) : _function(function) {}
    ~EXPRESSION_CALL3() override;
    double Evaluate() const override;
    EXPRESSION_NODE* Clone() const override;
    bool GetArgumentCount(i32* count) const override
    {
        *count = 3;
        return true;
    }
    void SetSeeds(u32 first, u32 second) override;

    EXPRESSION_FUNCTION3 _function;
    EXPRESSION_NODE* _a = nullptr;
    EXPRESSION_NODE* _b = nullptr;
    EXPRESSION_NODE* _c = nullptr;
};

class EXPRESSION_SEED_CALL : public EXPRESSION_NODE
{
public:
    explicit EXPRESSION_SEED_CALL(EXPRESSION_SEED_FUNCTION function) : _function(function) {}
    double Evaluate() const override { return _function(_first, _second); }
    EXPRESSION_NODE* Clone() const override;
    void SetSeeds(u32 first, u32 second) override
    {
        _first = first;
        _second = second;
    }

    EXPRESSION_SEED_FUNCTION _function;
    // Zero until SetSeeds reaches the node.
    u32 _first = 0;
    u32 _second = 0;
};

class EXPRESSION_NEGATE : public EXPRESSION_NODE
{
public:
    explicit EXPRESSION_NEGATE(EXPRESSION_NODE* child) : _child(child) {}
    ~EXPRESSION_NEGATE() override;
    double Evaluate() const override { return -_child->Evaluate(); }
    EXPRESSION_NODE* Clone() const override;
    void SetSeeds(u32 first, u32 second) override { _child->SetSeeds(first, second); }

    EXPRESSION_NODE* _child;
};

enum EXPRESSION_OPERATOR_CODE : i32
{
    EO_PLUS = 0,
    EO_MINUS = 1,
    EO_TIMES = 2,
    EO_DIVIDE = 3,
};

class EXPRESSION_OPERATOR : public EXPRESSION_NODE
{
public:
    EXPRESSION_OPERATOR(EXPRESSION_NODE* left, EXPRESSION_NODE* right, i32 code)
        : _left(left), _right(right), _operator(code)
    {
    }
    ~EXPRESSION_OPERATOR() override;
    double Evaluate() const override;
    EXPRESSION_NODE* Clone() const override;
    void SetSeeds(u32 first, u32 second) override;
    const EXPRESSION_OPERATOR* AsOperator() const override { return this; }
    EXPRESSION_OPERATOR* AsOperator() override { return this; }

    EXPRESSION_NODE* _left;
    EXPRESSION_NODE* _right;
    i32 _operator;
};

enum EXPRESSION_TOKEN_KIND : i32
{
    ET_PLUS = 0,
    ET_MINUS = 1,
    ET_TIMES = 2,
    ET_DIVIDE = 3,
    ET_OPEN = 4,
    ET_CLOSE = 5,
    ET_NAME = 6,
    ET_NUMBER = 7,
    ET_END = 8,
    ET_UNRECOGNISED = 9,
    ET_COMMA = 10,
};

struct EXPRESSION_TOKEN
{
    STRING _text;
    i32 _kind = ET_END;
};
static_assert(sizeof(EXPRESSION_TOKEN) == 88, "a token is one 88-byte string record");

struct EXPRESSION_VARIABLE_ENTRY
{
    const char* _name;
    float* _address;
};
template <typename FUNCTION> struct EXPRESSION_FUNCTION_ENTRY
{
    const char* _name;
    FUNCTION _function;
};

class EXPRESSION_EVALUATOR
{
public:
    // Texts longer than this, and texts nested deeper than this (parentheses, unary minus and
    // call arguments inside one another), compile to 0: compiling and evaluating a nested
    // factor recurse. Chains of operators ('1 + 1 + ...') are not nesting and cost no stack.
    static constexpr u32 MAX_TEXT_LENGTH = 1u << 18;
    static constexpr u32 MAX_NESTING_DEPTH = 600;

    EXPRESSION_EVALUATOR();
    EXPRESSION_EVALUATOR(const EXPRESSION_EVALUATOR&) = delete;
    EXPRESSION_EVALUATOR& operator=(const EXPRESSION_EVALUATOR&) = delete;
    virtual ~EXPRESSION_EVALUATOR();

    // Never null in practice: every failure gives a new constant 0. The caller owns the tree.
    EXPRESSION_NODE* Compile(const char* text);
    // A fresh node for the first table entry of that name, else a constant 0 with notFound set.
    EXPRESSION_NODE* FindName(const char* name, bool* notFound) const;

    // One token at the position (moved past it); the end token leaves it in place.
    void NextToken(const char*& position, EXPRESSION_TOKEN& token) const;
    // Tokens up to and including the end token; false at an unrecognised character.
    bool Tokenize(const char* text, ARRAY<EXPRESSION_TOKEN>& tokens) const;
    // An expression from token 0; null on a syntax error.
    EXPRESSION_NODE* Parse(const ARRAY<EXPRESSION_TOKEN>& tokens) const;

    ARRAY<EXPRESSION_VARIABLE_ENTRY> _variables;
    ARRAY<EXPRESSION_FUNCTION_ENTRY<EXPRESSION_FUNCTION0>> _functions0;
    ARRAY<EXPRESSION_FUNCTION_ENTRY<EXPRESSION_FUNCTION1>> _functions1;
    ARRAY<EXPRESSION_FUNCTION_ENTRY<EXPRESSION_FUNCTION2>> _functions2;
    ARRAY<EXPRESSION_FUNCTION_ENTRY<EXPRESSION_FUNCTION3>> _functions3;
    ARRAY<EXPRESSION_FUNCTION_ENTRY<EXPRESSION_SEED_FUNCTION>> _seedFunctions;

private:
    struct PARSER;
};

class EXPRESSION_LIST
{
public:
    EXPRESSION_LIST() = default;
    EXPRESSION_LIST(const EXPRESSION_LIST&) = delete;
    EXPRESSION_LIST& operator=(const EXPRESSION_LIST&) = delete;
    ~EXPRESSION_LIST() { Clear(); }

    void Compile(const STRING& text, EXPRESSION_EVALUATOR& evaluator);
    void Clear();

    u32 GetCount() const { return _count; }
    EXPRESSION_NODE* GetNode(u32 index) const { return _nodes[index]; }

    u32 _count = 0;
    EXPRESSION_NODE** _nodes = nullptr;
};

// The built-in functions, for owners that register them under other names and for tests.
namespace EXPRESSION_BUILTINS
{
double Abs(double x);
double Sin(double x);
double Cos(double x);
double Tan(double x);
double Asin(double x);
double Acos(double x);
double Atan(double x);
double Pow(double a, double b);
double Noise(double x);
double Noise2(double x);
double Noise3(double x);
double Sqrt(double x);
double Clamp(double x);
double Floor(double x);
double Saw(double x);
double Square(double x);
double Triangle(double x);
double Fade3_0(double x);
double Fade3_1(double x);
double Fade3_2(double x);
double Time();
double Delta();
double Pi();
double Rnd();
double Lerp(double a, double b, double c);
double Remap(double a, double b, double c);
double Seed(u32 first, u32 second);
double SeedCatalog(u32 first, u32 second);
// The [0, 1) value that "rnd" and the seed functions make of a generator state.
float StateToUnit(u32 state);
} // namespace EXPRESSION_BUILTINS
} // namespace KMT
