// program_text.cpp: see program_text.h.
#include "render/program_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace program_text {

namespace {

// The cast matters: std::isalpha takes an int that must be EOF or in unsigned char range, and a
// plain char above 127 may be negative.
bool identifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Digits count here but not in identifierStart. A scan that opens with this test therefore takes
// in numbers as well as names.
bool identifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The views point into the program text, so a Macro is valid only as long as that text. An
// object-like macro has no parameters.
struct Macro {
    std::string_view body;
    std::vector<std::string_view> parameters;
};

// Sizes of what the macros expand to, worked out without expanding them:
// each body once (memoised), a name used inside its own expansion counted as
// itself (the preprocessor does not expand it again). Sizes saturate at
// `cap`, so a bomb costs no more than reading its text.
class ExpansionSizer {
public:
    // Keeps a reference to `macros`, which must outlive the sizer and stay unchanged while it is
    // used.
    ExpansionSizer(const std::unordered_map<std::string_view, Macro>& macros, double cap) : macros_(macros), cap_(cap)
    {}

    // Counts one for a character outside a name and asks sizeOfName for each name. With `#define A
    // xx` and `#define B A+A`, the bodies keep their leading space: A is 1 + 2 = 3, and B is 1 + 3
    // + 1 + 3 = 8.
    double sizeOf(std::string_view text, const std::vector<std::string_view>& parameters = {})
    {
        double size = 0.0;
        // Stops reading once the cap is reached, and the min below cuts off whatever the last name
        // added beyond it.
        for (std::size_t at = 0; at < text.size() && size < cap_;) {
            if (!identifierStart(text[at])) {
                ++size;
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < text.size() && identifierChar(text[end]))
                ++end;
            const std::string_view name = text.substr(at, end - at);
            at = end;
            // The arguments' own text is counted where the macro is called, as ordinary characters
            // of that line. With `#define SQ(v) ((v)*(v))` the body counts 10 and the `(x)` of
            // `SQ(x)` another 3, so the call counts 13.
            if (std::find(parameters.begin(), parameters.end(), name) != parameters.end()) {
                size += 1.0; // an argument, counted as one token
                continue;
            }
            size += sizeOfName(name);
        }
        return std::min(size, cap_);
    }

private:
    // Recurses through sizeOf into the macro's body. A name that is no macro costs its own length.
    double sizeOfName(std::string_view name)
    {
        const auto macro = macros_.find(name);
        if (macro == macros_.end())
            return static_cast<double>(name.size());
        if (const auto known = sizes_.find(name); known != sizes_.end())
            return known->second;
        // The name is being sized further up the call chain. Returning its length here ends the
        // recursion: `#define A A+1` gives 4, for the space, the A, the plus and the 1.
        if (std::find(active_.begin(), active_.end(), name) != active_.end())
            return static_cast<double>(name.size());
        // Pushed before the body is sized and popped straight after, so that active_ holds just
        // the chain of macros now open.
        active_.push_back(name);
        const double size = sizeOf(macro->second.body, macro->second.parameters);
        active_.pop_back();
        sizes_[name] = size;
        return size;
    }

    const std::unordered_map<std::string_view, Macro>& macros_;
    double cap_;
    // Finished sizes by macro name. Without them a chain of macros that each use the previous one
    // twice would be walked a doubling number of times.
    std::unordered_map<std::string_view, double> sizes_;
    std::vector<std::string_view> active_;
};

// The #define lines of the text (continued lines not followed: a body ends
// at its line's end), and the text without them.
void splitDefines(std::string_view text, std::unordered_map<std::string_view, Macro>& macros,
                  std::vector<std::string_view>& rest)
{
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        // On a last line without a newline this goes one past the end of the text, which ends the
        // loop.
        at = end + 1;
        std::size_t p = line.find_first_not_of(" \t");
        if (p == std::string_view::npos || line[p] != '#') {
            rest.push_back(line);
            continue;
        }
        p = line.find_first_not_of(" \t", p + 1);
        // Other directives go neither to `macros` nor to `rest`. Conditions are not evaluated, so
        // the lines of both branches of an #if are counted.
        if (p == std::string_view::npos || line.compare(p, 6, "define") != 0) {
            continue;
        }
        p = line.find_first_not_of(" \t", p + 6);
        if (p == std::string_view::npos || !identifierStart(line[p]))
            continue;
        std::size_t nameEnd = p;
        while (nameEnd < line.size() && identifierChar(line[nameEnd]))
            ++nameEnd;
        Macro macro;
        std::size_t bodyStart = nameEnd;
        // Only a parenthesis directly after the name opens a parameter list. `#define A (x)` is
        // object-like, with the body ` (x)`.
        if (nameEnd < line.size() && line[nameEnd] == '(') {
            const std::size_t close = line.find(')', nameEnd);
            if (close == std::string_view::npos)
                continue;
            std::string_view list = line.substr(nameEnd + 1, close - nameEnd - 1);
            // Picks the names out of the list and skips whatever lies between them, so `(a, b)`
            // gives a and b, and `()` gives no parameters.
            for (std::size_t q = 0; q < list.size();) {
                while (q < list.size() && !identifierStart(list[q]))
                    ++q;
                std::size_t e = q;
                while (e < list.size() && identifierChar(list[e]))
                    ++e;
                if (e > q)
                    macro.parameters.push_back(list.substr(q, e - q));
                q = e;
            }
            bodyStart = close + 1;
        }
        macro.body = line.substr(bodyStart);
        macros[line.substr(p, nameEnd - p)] = macro;
    }
}

// Declared array sizes. The driver's compiler keeps every element of an
// array apart (a local `float big[4000000]` took it 7 GB and 90 s), so the
// elements the text declares, times their type's components, are summed over
// the program, structs' members counted in each use of the struct. Object-like
// and function-like macros are expanded first (the expansion is bounded by the
// check above), so that neither a type nor a size can hide in one. A size the
// check cannot work out (anything but whole numbers, `const int` constants
// and + - * / % and parentheses) is refused too.
class ArraySizer {
public:
    // Keeps a reference to `macros`, as ExpansionSizer does. The limit is held as a double to be
    // compared with total_.
    ArraySizer(const std::unordered_map<std::string_view, Macro>& macros, std::size_t maxComponents)
        : macros_(macros), max_(static_cast<double>(maxComponents))
    {}

    // Empty when the text's arrays are within bounds.
    std::string problem(const std::vector<std::string_view>& lines)
    {
        // All lines are tokenized before anything is expanded, because a block comment or a
        // macro's arguments may run over several lines.
        for (std::string_view line : lines)
            tokenize(line);
        expand();
        // From here the cursor walks the expanded tokens once, from first to last. Structs and
        // constants are recorded as they are met, so a size can use only what was declared before
        // it, as in GLSL.
        at_ = 0;
        while (at_ < tokens_.size() && error_.empty()) {
            const std::string& token = tokens_[at_];
            if (token == "struct") {
                structDeclaration();
                continue;
            }
            // Only records the value. `const` is no type, so the loop steps on to `int` and reads
            // the declaration in the ordinary way.
            if (token == "const" && (peek(1) == "int" || peek(1) == "uint"))
                integerConstant();
            const double components = typeComponents(token);
            // A type followed by a parenthesis is a constructor call such as `vec4(1.0)`, not a
            // declaration. `uniform vec4 c[8];` does get here and adds 8 * 4 = 32.
            if (components > 0.0 && peek(1) != "(") {
                ++at_;
                total_ += declarators(components);
                continue;
            }
            ++at_;
        }
        if (!error_.empty())
            return error_;
        if (total_ > max_)
            return "its arrays hold " + count(total_) + " elements, more than the " + count(max_) +
                   " a program may declare";
        return {};
    }

private:
    // Converting a double too large for long long is undefined, and a product of several sizes can
    // get that large, hence the words above 10^15.
    static std::string count(double value)
    {
        return value >= 1e15 ? "more than 10^15" : std::to_string(static_cast<long long>(value));
    }

    // Past the last token this gives an empty string, so callers can compare without testing the
    // range first.
    const std::string& peek(std::size_t ahead) const
    {
        static const std::string none;
        return at_ + ahead < tokens_.size() ? tokens_[at_ + ahead] : none;
    }

    // Appends the line's tokens to raw_. Names and numbers stay whole and other characters become
    // tokens of their own, so `a[4]` gives four tokens.
    void tokenize(std::string_view line)
    {
        for (std::size_t at = 0; at < line.size();) {
            const char c = line[at];
            if (c == '/' && at + 1 < line.size() && line[at + 1] == '/')
                return;
            if (c == '/' && at + 1 < line.size() && line[at + 1] == '*') {
                inComment_ = true;
                at += 2;
                continue;
            }
            if (inComment_) {
                if (c == '*' && at + 1 < line.size() && line[at + 1] == '/') {
                    inComment_ = false;
                    at += 2;
                } else {
                    ++at;
                }
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c)) != 0) {
                ++at;
                continue;
            }
            std::size_t end = at + 1;
            if (identifierChar(c)) {
                // Taking the dot in keeps `1.5` as one token, which factor() then refuses as a
                // size instead of reading it as 1.
                while (end < line.size() && (identifierChar(line[end]) || line[end] == '.'))
                    ++end;
            }
            raw_.emplace_back(line.substr(at, end - at));
            at = end;
        }
    }

    // Macros expanded, each name not again inside its own expansion. The
    // bodies' sizes were checked before, so this ends, and stays small.
    void expand()
    {
        std::vector<std::string> active;
        expandInto(raw_, 0, raw_.size(), active);
    }
    // Copies tokens from[begin, end) to tokens_, replacing macros on the way. `from` is raw_ or a
    // local body, not tokens_ itself, so the reference `token` survives the push_backs and still
    // names the macro after i has moved.
    void expandInto(const std::vector<std::string>& from, std::size_t begin, std::size_t end,
                    std::vector<std::string>& active)
    {
        for (std::size_t i = begin; i < end; ++i) {
            const std::string& token = from[i];
            const auto macro = macros_.find(token);
            // Above kMaxTokens, names are copied as they stand, which stops further growth through
            // expansion.
            if (macro == macros_.end() || std::find(active.begin(), active.end(), token) != active.end() ||
                tokens_.size() > kMaxTokens) {
                tokens_.push_back(token);
                continue;
            }
            std::vector<std::string> body;
            // A second sizer serves only as a tokenizer for the body. It has its own raw_ and
            // comment state, so this object's are not disturbed.
            ArraySizer bodySizer(macros_, 0);
            bodySizer.tokenize(macro->second.body);
            body = bodySizer.raw_;
            const std::vector<std::string_view>& parameters = macro->second.parameters;
            if (!parameters.empty()) {
                // As in the preprocessor, a function-like macro's name without a parenthesis after
                // it is an ordinary name.
                if (i + 1 >= end || from[i + 1] != "(") {
                    tokens_.push_back(token);
                    continue;
                }
                // The arguments, split at top-level commas.
                std::vector<std::vector<std::string>> arguments(1);
                int depth = 0;
                std::size_t j = i + 2;
                for (; j < end; ++j) {
                    if (from[j] == "(")
                        ++depth;
                    // The depth is 0 only at the parenthesis that closes the call. `F(a, g(b, c))`
                    // therefore has two arguments, `a` and `g(b, c)`, the inner comma being at
                    // depth 1.
                    if (from[j] == ")" && depth-- == 0)
                        break;
                    if (from[j] == "," && depth == 0)
                        arguments.emplace_back();
                    else
                        arguments.back().push_back(from[j]);
                }
                // Leaves i on the closing parenthesis, and the loop's own step passes it. If the
                // call is not closed, j equals end and the loop finishes.
                i = j;
                std::vector<std::string> substituted;
                for (const std::string& b : body) {
                    // Replaces each parameter by its argument's tokens, still unexpanded; the
                    // recursive call below expands them together with the body. A parameter with
                    // no matching argument keeps its name.
                    const auto p = std::find(parameters.begin(), parameters.end(), b);
                    const std::size_t index = static_cast<std::size_t>(p - parameters.begin());
                    if (p != parameters.end() && index < arguments.size())
                        substituted.insert(substituted.end(), arguments[index].begin(), arguments[index].end());
                    else
                        substituted.push_back(b);
                }
                body = std::move(substituted);
            }
            // While the name is on this list the body cannot expand it again, so a macro that
            // mentions itself ends. Popping it lets the next use in the text expand as usual.
            active.push_back(token);
            expandInto(body, 0, body.size(), active);
            active.pop_back();
        }
    }

    // Components of one value of the type: 3 for vec3, 3 * 2 = 6 for mat3x2, 1 for a sampler, and
    // the recorded sum for a struct already read. 0 means that the token is no known type, which
    // callers use to tell declarations from other text.
    double typeComponents(const std::string& token) const
    {
        static const std::unordered_map<std::string, double> builtIn = [] {
            std::unordered_map<std::string, double> types;
            for (const char* scalar : {"float", "int", "uint", "bool", "double"})
                types[scalar] = 1.0;
            for (const char* prefix : {"vec", "ivec", "uvec", "bvec", "dvec"}) {
                for (int n = 2; n <= 4; ++n)
                    types[std::string(prefix) + std::to_string(n)] = n;
            }
            for (const char* prefix : {"mat", "dmat"}) {
                for (int n = 2; n <= 4; ++n) {
                    types[std::string(prefix) + std::to_string(n)] = n * n;
                    for (int m = 2; m <= 4; ++m)
                        types[std::string(prefix) + std::to_string(n) + "x" + std::to_string(m)] = n * m;
                }
            }
            return types;
        }();
        if (const auto found = builtIn.find(token); found != builtIn.end())
            return found->second;
        if (token.compare(0, 7, "sampler") == 0 || token.compare(0, 8, "isampler") == 0 ||
            token.compare(0, 8, "usampler") == 0)
            return 1.0;
        if (const auto found = structs_.find(token); found != structs_.end())
            return found->second;
        return 0.0;
    }

    // After a type: `[N]... name[N]..., name[N]... = ..., ...`; the
    // components the arrays among them declare.
    double declarators(double components)
    {
        double sum = 0.0;
        // GLSL allows sizes on the type as well as on the name, and the two multiply. `vec3[2]
        // a[4]` holds 2 * 4 = 8 elements of 3 components, so 24. The type's own sizes apply to
        // each name in the list.
        const double typeArray = brackets();
        for (;;) {
            if (at_ >= tokens_.size() || !identifierStart(tokens_[at_][0]))
                return sum;
            ++at_;
            const double elements = typeArray * brackets();
            if (elements > 1.0 || typeArray > 1.0)
                sum += elements * components;
            // The cursor has to get beyond the initializer, or a comma after it would not be seen
            // and the names that follow would be missed.
            if (peek(0) == "=")
                skipInitializer();
            if (peek(0) != ",")
                return sum;
            ++at_;
        }
    }

    // `[e][e]...` at the cursor: the product of their sizes (1 for none; an
    // empty `[]` counts as 1, its initializer being in the text).
    double brackets()
    {
        double product = 1.0;
        while (peek(0) == "[" && error_.empty()) {
            ++at_;
            std::size_t close = at_;
            int depth = 0;
            // Finds the matching bracket, so that a size which itself contains brackets is taken
            // as a whole.
            for (; close < tokens_.size(); ++close) {
                if (tokens_[close] == "[")
                    ++depth;
                if (tokens_[close] == "]" && depth-- == 0)
                    break;
            }
            if (close > at_) {
                std::size_t pos = at_;
                double value = 0.0;
                // The expression has to use up the tokens between the brackets exactly. Anything
                // left over, an unknown name or a negative result sets error_, which ends the
                // loops here and in problem().
                if (!expression(pos, close, value) || pos != close || value < 0.0) {
                    error_ = "an array size (\"" + joined(at_, close) + "\") is not a constant it can work out";
                    return 1.0;
                }
                // A size of 0 counts as 1, so it cannot cancel the other dimensions.
                product *= std::max(value, 1.0);
            }
            // Without a closing bracket, close is already the token count. The min keeps the
            // cursor from going past the end.
            at_ = std::min(close + 1, tokens_.size());
        }
        return product;
    }

    // For the error message only. No token is added once the text has 40 characters, so a long
    // size does not flood it.
    std::string joined(std::size_t begin, std::size_t end) const
    {
        std::string out;
        for (std::size_t i = begin; i < end && i < tokens_.size() && out.size() < 40; ++i)
            out += (out.empty() ? "" : " ") + tokens_[i];
        return out;
    }

    // Stops on the comma or semicolon that ends the initializer, without consuming it. In `a =
    // f(1, 2), b[3]` the comma inside the call is at depth 1 and is passed over.
    void skipInitializer()
    {
        int depth = 0;
        for (; at_ < tokens_.size(); ++at_) {
            const std::string& t = tokens_[at_];
            if (t == "(" || t == "[" || t == "{")
                ++depth;
            else if (t == ")" || t == "]" || t == "}") {
                // A closing bracket with no opening one in the initializer belongs to the
                // surrounding code, so the cursor stays on it.
                if (depth-- == 0)
                    return;
            } else if ((t == "," || t == ";") && depth == 0)
                return;
        }
    }

    // `struct Name { members } declarators;`: Name's components are its
    // members', counted where the struct is used.
    void structDeclaration()
    {
        ++at_;
        std::string name;
        if (at_ < tokens_.size() && identifierStart(tokens_[at_][0]))
            name = tokens_[at_++];
        if (peek(0) != "{")
            return;
        ++at_;
        double members = 0.0;
        // Tokens that are no type, such as semicolons and qualifiers, are stepped over one at a
        // time. `struct S { vec3 p; float w[4]; };` sums 3 + 4 = 7, and a later `S s[10];` then
        // adds 70.
        while (at_ < tokens_.size() && tokens_[at_] != "}" && error_.empty()) {
            const double components = typeComponents(tokens_[at_]);
            ++at_;
            if (components <= 0.0)
                continue;
            const double typeArray = brackets();
            for (;;) {
                if (at_ >= tokens_.size() || !identifierStart(tokens_[at_][0]))
                    break;
                ++at_;
                members += typeArray * brackets() * components;
                if (peek(0) != ",")
                    break;
                ++at_;
            }
        }
        ++at_;
        // At least 1, since a 0 from typeComponents would mean that the name is not a type.
        members = std::max(members, 1.0);
        // Recorded before the declarators are read. A struct without a name has nothing to be
        // looked up by later, but its declarators are still counted.
        if (!name.empty())
            structs_[name] = members;
        total_ += declarators(members);
    }

    // `const int NAME = EXPR;` (at the cursor, on `const`): NAME's value for
    // later sizes, when EXPR can be worked out. The cursor stays, so the
    // declaration is still read as one.
    void integerConstant()
    {
        // Skips `const` and the type to reach the first name. Each value is stored before the next
        // is read, so `const int A = 2, B = A * 3;` gives A = 2 and B = 6.
        std::size_t name = at_ + 2;
        while (name + 2 < tokens_.size() && identifierStart(tokens_[name][0]) && tokens_[name + 1] == "=") {
            std::size_t end = name + 2;
            int depth = 0;
            for (; end < tokens_.size(); ++end) {
                const std::string& t = tokens_[end];
                // The depth keeps a comma inside parentheses from ending the value.
                depth += t == "(" ? 1 : t == ")" ? -1 : 0;
                if (t == ";" || (t == "," && depth == 0))
                    break;
            }
            std::size_t pos = name + 2;
            double value = 0.0;
            if (expression(pos, end, value) && pos == end)
                constants_[tokens_[name]] = value;
            if (end >= tokens_.size() || tokens_[end] != ",")
                return;
            name = end + 1;
        }
    }

    // Integer constant expressions: + - * / % and parentheses over whole
    // numbers (decimal, octal, hex, with a u suffix) and integer constants.
    bool expression(std::size_t& pos, std::size_t end, double& value) const
    {
        if (!term(pos, end, value))
            return false;
        while (pos < end && (tokens_[pos] == "+" || tokens_[pos] == "-")) {
            const bool plus = tokens_[pos++] == "+";
            double right = 0.0;
            if (!term(pos, end, right))
                return false;
            value = plus ? value + right : value - right;
        }
        return true;
    }
    bool term(std::size_t& pos, std::size_t end, double& value) const
    {
        if (!factor(pos, end, value))
            return false;
        while (pos < end && (tokens_[pos] == "*" || tokens_[pos] == "/" || tokens_[pos] == "%")) {
            const std::string op = tokens_[pos++];
            double right = 0.0;
            if (!factor(pos, end, right))
                return false;
            // Values are doubles, so a large product stays large where 32-bit arithmetic would
            // wrap: 65536 * 65536 is 4294967296, not 0. Division is cut towards zero as for
            // integers, so 7 / 2 * 2 is 6. A zero divisor makes the size one that cannot be worked
            // out.
            if (op == "*")
                value *= right;
            else if (right == 0.0)
                return false;
            else
                value = op == "/" ? std::trunc(value / right) : std::fmod(value, right);
        }
        return true;
    }
    bool factor(std::size_t& pos, std::size_t end, double& value) const
    {
        if (pos >= end)
            return false;
        const std::string& t = tokens_[pos];
        // A sign applies to the next factor only, so in `-2 + 5` the minus covers just the 2 and
        // the result is 3.
        if (t == "-" || t == "+") {
            ++pos;
            if (!factor(pos, end, value))
                return false;
            value = t == "-" ? -value : value;
            return true;
        }
        if (t == "(") {
            ++pos;
            if (!expression(pos, end, value) || pos >= end || tokens_[pos] != ")")
                return false;
            ++pos;
            return true;
        }
        if (const auto constant = constants_.find(t); constant != constants_.end()) {
            value = constant->second;
            ++pos;
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(t[0])) == 0)
            return false;
        std::string digits = t;
        if (!digits.empty() && (digits.back() == 'u' || digits.back() == 'U'))
            digits.pop_back();
        char* stop = nullptr;
        // Base 0 lets the prefix decide: 16, 020 and 0x10 are all sixteen. Unless the whole token
        // is consumed it is refused, which rules out `1.5` and `08`.
        const unsigned long long number = std::strtoull(digits.c_str(), &stop, 0);
        if (stop == nullptr || *stop != '\0')
            return false;
        value = static_cast<double>(number);
        ++pos;
        return true;
    }

    static constexpr std::size_t kMaxTokens = 4u << 20;

    const std::unordered_map<std::string_view, Macro>& macros_;
    std::unordered_map<std::string, double> structs_;
    std::unordered_map<std::string, double> constants_;
    double max_;
    // Kept between calls of tokenize(), so a block comment may span lines.
    bool inComment_ = false;
    // raw_ holds the tokens as read and tokens_ the same after expansion. at_ indexes tokens_
    // only.
    std::vector<std::string> raw_;
    std::vector<std::string> tokens_;
    std::size_t at_ = 0;
    // A double, so that huge products grow past the limit instead of wrapping round below it.
    double total_ = 0.0;
    std::string error_;
};

} // namespace

// The checks run from cheap to costly, and their order matters: the length bounds the text that
// the others scan, and the macro check has to pass before ArraySizer really expands the macros.
// The first failure is the one reported.
std::string problem(std::string_view text, std::size_t maxBytes, std::size_t maxExpandedBytes,
                    std::size_t maxArrayComponents)
{
    const std::size_t length = text.size();
    if (length > maxBytes)
        return "it is " + std::to_string(length) + " bytes long, more than the " + std::to_string(maxBytes) +
               " a program may have";
    // The driver takes a text up to its first NUL and reports the rest as
    // missing ("unexpected end of file"), which names nothing.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return "it holds a NUL byte at offset " + std::to_string(nul) + " (of " + std::to_string(length) +
               " bytes): a program is text";
    std::unordered_map<std::string_view, Macro> macros;
    std::vector<std::string_view> rest;
    splitDefines(text, macros, rest);
    if (!macros.empty()) {
        // One more than the limit, so a size cut off at the cap still compares as too large.
        const double cap = static_cast<double>(maxExpandedBytes) + 1.0;
        ExpansionSizer sizer(macros, cap);
        double expanded = 0.0;
        for (std::string_view line : rest) {
            // The extra 1 stands for the newline that splitDefines cut off.
            expanded += sizer.sizeOf(line) + 1.0;
            if (expanded > static_cast<double>(maxExpandedBytes))
                return "its macros expand to more than the " + std::to_string(maxExpandedBytes) +
                       " bytes a program may have";
        }
        // A macro that is defined but never used costs the compiler nothing.
    }
    return ArraySizer(macros, maxArrayComponents).problem(rest);
}

// Tests for null first, as a string_view cannot be built from a null pointer. The view ends at the
// first NUL, so the NUL check cannot fire on this path, and the array limit is the default one.
std::string problem(const char* source, std::size_t maxBytes, std::size_t maxExpandedBytes)
{
    if (source == nullptr)
        return "there is none";
    return problem(std::string_view(source), maxBytes, maxExpandedBytes);
}

} // namespace program_text
