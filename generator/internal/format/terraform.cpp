// The HCL formatter of Terraform files: three clean-ups of older syntax on the token-keeping
// tree (single-interpolation strings unwrapped, quoted and bare variable types modernised,
// block labels quoted), then the canonical layout.
#include <string>
#include <vector>

#include "generator/internal/format/format.h"

namespace generator::format {
namespace {

namespace hcl = support::hcl;
using T = hcl::TokenType;

bool IsLineBreak(const hcl::Token& t) {
  return t.Type == T::Newline || (t.Type == T::Comment && !t.Bytes.empty() && t.Bytes.back() == '\n');
}

// Whether the parenthesis opening `tokens` is the one closing it, so that the whole sequence
// is already one parenthesised expression.
bool WrappedInParens(const hcl::Tokens& tokens) {
  if (tokens.size() < 2 || tokens.front().Type != T::OParen || tokens.back().Type != T::CParen) return false;
  int depth = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].Type == T::OParen) ++depth;
    if (tokens[i].Type == T::CParen && --depth == 0) return i + 1 == tokens.size();
  }
  return false;
}

hcl::Tokens Idents(std::initializer_list<std::pair<T, const char*>> parts) {
  hcl::Tokens out;
  for (const auto& [type, text] : parts) out.push_back(hcl::NewToken(type, text));
  return out;
}

hcl::Tokens Call(const std::string& name, const char* argument) {
  return Idents({{T::Ident, name.c_str()}, {T::OParen, "("}, {T::Ident, argument}, {T::CParen, ")"}});
}

}  // namespace

hcl::Tokens tfFormat::formatValueExpr(const hcl::Tokens& tokens) const {
  std::size_t n = tokens.size();
  if (n < 5) return tokens;
  if (tokens[0].Type != T::OQuote || tokens[1].Type != T::TemplateInterp || tokens[n - 2].Type != T::TemplateSeqEnd ||
      tokens[n - 1].Type != T::CQuote) {
    return tokens;
  }
  std::size_t begin = 2, end = n - 2;
  int quotes = 0;
  for (std::size_t i = begin; i < end; ++i) {
    T type = tokens[i].Type;
    if (type == T::OQuote) ++quotes;
    if (type == T::CQuote) --quotes;
    if (quotes <= 0 && (type == T::QuotedLit || type == T::TemplateInterp || type == T::TemplateSeqEnd)) return tokens;
  }
  while (begin < end && tokens[begin].Type == T::Newline) ++begin;
  while (end > begin && tokens[end - 1].Type == T::Newline) --end;
  hcl::Tokens inner(tokens.begin() + static_cast<std::ptrdiff_t>(begin), tokens.begin() + static_cast<std::ptrdiff_t>(end));
  // A line comment ends its line as a newline does, so it makes the expression multi-line too.
  bool multiLine = false;
  for (const hcl::Token& t : inner) multiLine = multiLine || IsLineBreak(t);
  if (!multiLine || WrappedInParens(inner)) return inner;
  hcl::Tokens out;
  out.reserve(inner.size() + 2);
  out.push_back(hcl::NewToken(T::OParen, "("));
  out.insert(out.end(), inner.begin(), inner.end());
  out.push_back(hcl::NewToken(T::CParen, ")"));
  return out;
}

hcl::Tokens tfFormat::formatTypeExpr(const hcl::Tokens& tokens) const {
  if (tokens.size() == 1) {
    const hcl::Token& t = tokens[0];
    if (t.Type == T::Ident && (t.Bytes == "list" || t.Bytes == "map" || t.Bytes == "set")) return Call(t.Bytes, "any");
    return tokens;
  }
  if (tokens.size() == 3 && tokens[0].Type == T::OQuote && tokens[1].Type == T::QuotedLit &&
      tokens[2].Type == T::CQuote) {
    const std::string& text = tokens[1].Bytes;
    if (text == "string") return Idents({{T::Ident, "string"}});
    if (text == "list" || text == "map") return Call(text, "string");
  }
  return tokens;
}

void tfFormat::formatBody(hcl::Body& body, const std::vector<std::string>& blockTypes) const {
  bool variableType = blockTypes.size() == 1 && blockTypes[0] == "variable";
  for (hcl::Body::Item& item : body.Items) {
    if (auto* a = std::get_if<hcl::Attribute>(&item)) {
      a->Expr = variableType && a->Name == "type" ? formatTypeExpr(a->Expr) : formatValueExpr(a->Expr);
    }
  }
  for (hcl::Body::Item& item : body.Items) {
    auto* b = std::get_if<hcl::Block>(&item);
    if (b == nullptr) continue;
    b->SetLabels(std::vector<std::string>(b->Labels));
    std::vector<std::string> inner = blockTypes;
    inner.push_back(b->Type);
    if (b->Content) formatBody(*b->Content, inner);
  }
}

std::string tfFormat::formatSourceCode(std::string_view content, std::string_view fileName) const {
  hcl::ParseResult parsed = hcl::Parse(content, fileName);
  if (parsed.Diags.HasErrors()) return std::string(content);
  formatBody(parsed.Tree.Root, {});
  std::string out = parsed.Tree.Bytes();
  // The clean-ups only rewrite what they recognise, but a file they would turn into one that
  // no longer reads is better written as it came.
  if (hcl::Parse(out, fileName).Diags.HasErrors()) return std::string(content);
  return out;
}

}  // namespace generator::format
