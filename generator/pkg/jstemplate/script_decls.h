// The TypeScript declarations of the script functions every target engine offers, and of the
// host records they take and give: the one table both the committed declaration file of the
// template tree (templates/common/common/script_functions.d.ts) and its check are made from.
//
//   for (const auto& f : jstemplate::ScriptFunctionDecls()) ...   // f.Name, f.Signature, f.Doc
//   std::string text = jstemplate::ScriptDeclarationFile();        // the .d.ts text
//
// The test beside this file fails when the committed file differs from the text (run it with
// VANTOREL_UPDATE_DECLARATIONS=1 to rewrite the file), type-checks the file and a script using
// it with the pinned TypeScript compiler, and checks that the table names exactly the
// catalogue's functions.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace generator::jstemplate {

struct ScriptFunctionDecl {
  std::string_view Name;
  std::string_view Signature;  // parameters and result: "(dir: string): string[]"
  std::string_view Doc;        // one line
};

struct ScriptTypeDecl {
  std::string_view Name;
  std::string_view Declaration;  // "interface X { ... }" or "type X = ..."
  std::string_view Doc;
};

// The catalogue's functions, in catalogue order (file access, readme blocks and comments;
// types, naming, buckets and cycles; usage examples, other targets and utilities).
std::span<const ScriptFunctionDecl> ScriptFunctionDecls();
// The host records the signatures name.
std::span<const ScriptTypeDecl> ScriptTypeDecls();

// Where the declaration file lives in the source tree, and its text.
inline constexpr std::string_view kScriptDeclarationPath = "generator/templates/common/common/script_functions.d.ts";
std::string ScriptDeclarationFile();

}  // namespace generator::jstemplate
