// The general-purpose template function library: functions for texts, lists, dictionaries,
// arithmetic, dates, encodings, regular expressions and defaults that target templates call
// by name, with the meaning such libraries usually give them. Arguments come in template
// order, so that a pipeline's value arrives last ({{ .Name | trimSuffix "Request" }}).
//
//   texts      upper lower trim trimAll CUTSET trimSuffix SUFFIX hasPrefix PRE hasSuffix SUF
//              contains SUB replace OLD NEW indent N wrap N substr START END quote toString
//              regexSplit RE N (RE2 syntax)
//   lists      list first join SEP has NEEDLE without LIST ITEMS... uniq any all
//   dicts      dict K V... set DICT K V (in place, returns the dict) keys DICT... pick omit
//   numbers    add add1 sub (64-bit integers; texts and floats are converted)
//   defaults   default DEFAULT GIVEN empty
//   other      toJson (compact; "" when the value cannot be encoded) fail MSG env NAME
//              now (Unix seconds) date LAYOUT TIME (reference-time layouts: "2006-01-02")
//
// Thread-safety: the map is built once and only read; the functions keep no state.
#pragma once

#include "templating/internal/texttemplate/texttemplate.h"

namespace templating::funcs {

const texttemplate::FuncMap& General();

}  // namespace templating::funcs
