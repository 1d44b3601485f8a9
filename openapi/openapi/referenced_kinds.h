// The nine kinds of `$ref`-or-object wrapper that a document's references outside schemas use,
// as an X-macro: the transforms that follow such references (inline, localize) handle each one.
//
//   #define CASE(Kind) ...
//   VANTOREL_REFERENCED_OBJECT_KINDS(CASE)
#pragma once

#define VANTOREL_REFERENCED_OBJECT_KINDS(X) \
  X(ReferencedPathItem)                     \
  X(ReferencedParameter)                    \
  X(ReferencedExample)                      \
  X(ReferencedRequestBody)                  \
  X(ReferencedResponse)                     \
  X(ReferencedHeader)                       \
  X(ReferencedCallback)                     \
  X(ReferencedLink)                         \
  X(ReferencedSecurityScheme)
