/*
 * Interprets the check tables over a response body by reflection, so one loop serves every record
 * type. For each check it looks up the field by JSON key, tests presence, then applies the check
 * or descends into a nested record with that record's own rules. One `Findings` is handed through
 * the whole descent, so table order is the order of the merged message.
 */
#include "tool-platform/server/gen/errors/rules.h"

#include "support/text/utf8.h"
#include "tool-platform/server/gen/errors/errors.h"

namespace tool_platform::server::gen::errors {

namespace rf = support::reflect;

namespace {

// "ttl_seconds,omitempty" gives "ttl_seconds"; without a comma `find` returns npos and the whole
// tag is the key.
std::string_view JSONKeyOf(const rf::FieldInfo& f) {
  std::string_view tag = f.Tag("json").value_or(std::string_view());
  return tag.substr(0, tag.find(','));
}

// The field under a JSON key; invalid when the record has none (a table naming a key that its
// record lacks is a defect shown by the tests of that record).
rf::AnyRef FieldOf(rf::AnyRef record, std::string_view key) {
  for (const rf::FieldInfo& f : record.Type().Fields()) {
    if (JSONKeyOf(f) == key) return record.Field(f.Index());
    // Keys of an embedded base count as the record's own, which is how "asset" is found in a body
    // that only derives from a holder. The first match in field order wins.
    if (f.Embedded() && f.Type().Kind() == rf::Kind::Record) {
      if (rf::AnyRef inner = FieldOf(record.Field(f.Index()), key); inner.Valid()) return inner;
    }
  }
  return {};
}

// A plain value is present even when empty or zero; only an unset optional or an unknown key is
// missing.
bool Present(rf::AnyRef v) { return v.Valid() && (v.Kind() != rf::Kind::Optional || !v.IsNil()); }

rf::AnyRef Value(rf::AnyRef v) { return v.Kind() == rf::Kind::Optional ? v.Elem() : v; }

std::string Name(std::string_view key) { return "body." + std::string(key); }

void Run(rf::AnyRef body, const Rules& rules, Findings& out) {
  for (const Check& c : rules.checks) {
    rf::AnyRef field = FieldOf(body, c.key);
    if (c.kind == CheckKind::Required) {
      if (!Present(field)) out.Add(NewMissingFieldFinding(c.key, "body"));
      continue;
    }
    // Absence is reported by a `Required` check alone, so an optional key needs no extra entry.
    if (!Present(field)) continue;
    rf::AnyRef v = Value(field);
    switch (c.kind) {
      case CheckKind::Slug: {
        std::string_view text = v.Text();
        if (auto f = CheckPattern(Name(c.key), text, kSlugPattern)) out.Add(std::move(*f));
        // The pattern admits up to 128 characters, so 50 valid letters pass it and are caught
        // here, since 50 is above 40. A text can also yield both findings.
        auto length = static_cast<std::int64_t>(support::text::RuneCount(text));
        if (length > kSlugMaxLength)
          out.Add(NewLengthFinding(Name(c.key), support::MakeFormatArg(text), length, kSlugMaxLength, false));
        break;
      }
      case CheckKind::Enum: {
        std::string_view text = v.Text();
        bool known = false;
        for (std::string_view a : c.allowed) known = known || a == text;
        if (!known) out.Add(NewEnumValueFinding(Name(c.key), text, c.allowed));
        break;
      }
      case CheckKind::DateTime:
        if (auto f = CheckFormat(Name(c.key), v.Text(), "date-time")) out.Add(std::move(*f));
        break;
      case CheckKind::Nested: Run(v, *c.nested, out); break;
      case CheckKind::Each:
        for (std::size_t i = 0; i < v.Len(); ++i) {
          rf::AnyRef entry = v.Index(i);
          if (!Present(entry)) continue;  // a null entry is kept, never checked
          Run(Value(entry), *c.nested, out);
        }
        break;
      case CheckKind::Required: break;
    }
  }
}

}  // namespace

support::Error Validate(rf::AnyRef body, const Rules& rules) {
  Findings out;
  Run(body, rules, out);
  return out.Result();
}

}  // namespace tool_platform::server::gen::errors
