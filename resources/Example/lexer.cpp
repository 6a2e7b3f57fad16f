// A tiny lexer for arithmetic expressions: numbers, names and operators.
#include <cctype>
#include <string>
#include <vector>

enum class TokenKind { Number, Name, Operator, End };

struct Token {
    TokenKind kind;
    std::string text;
};

//<-M-><-C->-Tokenize</-C-><-T->Parsing\Lexer\</-T-><-H->Splits the input into tokens; blanks separate nothing but themselves.</-H-></-M->
std::vector<Token> Tokenize(const std::string& input) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < input.size()) {
        const unsigned char c = static_cast<unsigned char>(input[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (std::isdigit(c)) {
            //<-M-><-C->Number literal</-C-><-T->Parsing\Lexer\</-T-><-H->Digits only: no sign, no fraction.</-H-></-M->
            std::size_t start = i;
            while (i < input.size() && std::isdigit(static_cast<unsigned char>(input[i]))) ++i;
            tokens.push_back({TokenKind::Number, input.substr(start, i - start)});
        } else if (std::isalpha(c)) {
            std::size_t start = i;
            while (i < input.size() && std::isalnum(static_cast<unsigned char>(input[i]))) ++i;
            tokens.push_back({TokenKind::Name, input.substr(start, i - start)});
        } else {
            tokens.push_back({TokenKind::Operator, std::string(1, input[i++])});
        }
    }
    tokens.push_back({TokenKind::End, ""});
    return tokens;
}
