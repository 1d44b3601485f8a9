package server

import (
	"bytes"
	"encoding/json"
	"math"
	"strings"
)

// The deepest nesting a generated value reaches; below it optional fields are left out,
// lists are empty and named types that repeat are not entered again.
const maxDepth = 8

// generator makes values from shapes. The values depend on the shapes alone, so the same
// request always gets the same bytes.
type generator struct {
	types map[string]*Shape
	// entered counts the named types on the way to the value being made, to cut cycles.
	entered map[string]int
}

func newGenerator(types map[string]*Shape) *generator {
	return &generator{types: types, entered: map[string]int{}}
}

// decode reads a JSON text keeping numbers as written.
func decode(raw json.RawMessage) (any, bool) {
	if len(raw) == 0 {
		return nil, false
	}
	dec := json.NewDecoder(bytes.NewReader(raw))
	dec.UseNumber()
	var v any
	if err := dec.Decode(&v); err != nil {
		return nil, false
	}
	return v, true
}

// value is a value of the shape: its example when it has one, else one made from the shape.
func (g *generator) value(s *Shape, depth int) any {
	if s == nil {
		return map[string]any{}
	}
	if v, ok := decode(s.Example); ok && s.Kind != "ref" {
		return v
	}
	switch s.Kind {
	case "ref":
		return g.ref(s, depth)
	case "object":
		return g.object(s, depth)
	case "array":
		return g.array(s, depth)
	case "map":
		if depth >= maxDepth || s.Item == nil {
			return map[string]any{}
		}
		return map[string]any{"key": g.value(s.Item, depth+1)}
	case "string":
		return stringValue(s)
	case "date":
		return "2024-01-15"
	case "date-time":
		return "2024-01-15T09:30:00Z"
	case "bytes":
		return "ZXhhbXBsZQ=="
	case "integer", "bigint":
		return json.Number(integerValue(s))
	case "number", "decimal":
		return json.Number(numberValue(s))
	case "boolean":
		return true
	case "enum":
		if len(s.Values) > 0 {
			if v, ok := decode(s.Values[0]); ok {
				return v
			}
		}
		return "example"
	case "union":
		return g.union(s, depth)
	case "null":
		return nil
	default:
		return map[string]any{}
	}
}

func (g *generator) ref(s *Shape, depth int) any {
	target, ok := g.types[s.Ref]
	if !ok {
		return map[string]any{}
	}
	g.entered[s.Ref]++
	defer func() { g.entered[s.Ref]-- }()
	if g.entered[s.Ref] > 2 || depth > 2*maxDepth {
		// A type that holds itself: the shortest value that still has its required parts.
		return g.shortest(target, depth)
	}
	return g.value(target, depth)
}

// shortest is the value of a repeated type with only what it cannot do without.
func (g *generator) shortest(s *Shape, depth int) any {
	switch s.Kind {
	case "object":
		out := map[string]any{}
		for _, f := range s.Fields {
			if !f.Required {
				continue
			}
			if v, ok := decode(f.Const); ok {
				out[f.Name] = v
			} else if f.Shape != nil && (f.Shape.Kind == "ref" || f.Shape.Kind == "object") {
				out[f.Name] = map[string]any{}
			} else if f.Shape != nil && f.Shape.Kind == "array" {
				out[f.Name] = []any{}
			} else {
				out[f.Name] = g.value(f.Shape, maxDepth)
			}
		}
		return out
	case "array":
		return []any{}
	default:
		return g.value(s, maxDepth)
	}
}

func (g *generator) object(s *Shape, depth int) any {
	out := map[string]any{}
	for _, f := range s.Fields {
		if !f.Required && depth >= maxDepth {
			continue
		}
		if v, ok := decode(f.Const); ok {
			out[f.Name] = v
			continue
		}
		if v, ok := decode(f.Default); ok {
			out[f.Name] = v
			continue
		}
		out[f.Name] = g.value(f.Shape, depth+1)
	}
	return out
}

func (g *generator) array(s *Shape, depth int) any {
	n := 1
	if s.MinItems != nil && *s.MinItems > n {
		n = *s.MinItems
	}
	if s.MaxItems != nil && *s.MaxItems < n {
		n = *s.MaxItems
	}
	if depth >= maxDepth && (s.MinItems == nil || *s.MinItems == 0) {
		n = 0
	}
	if n > 16 {
		n = 16
	}
	out := make([]any, 0, n)
	for i := 0; i < n; i++ {
		out = append(out, g.value(s.Item, depth+1))
	}
	return out
}

// union is a value of its first member that is not null; with a discriminator the member's
// tag is set in its property.
func (g *generator) union(s *Shape, depth int) any {
	for i, m := range s.Members {
		if m == nil || m.Kind == "null" {
			continue
		}
		v := g.value(m, depth+1)
		if obj, ok := v.(map[string]any); ok && s.Property != "" && i < len(s.Tags) {
			obj[s.Property] = s.Tags[i]
		}
		return v
	}
	return nil
}

func stringValue(s *Shape) string {
	var v string
	switch strings.ToLower(s.Format) {
	case "date":
		v = "2024-01-15"
	case "date-time":
		v = "2024-01-15T09:30:00Z"
	case "time":
		v = "09:30:00"
	case "email", "idn-email":
		v = "user@example.com"
	case "uuid", "guid":
		v = "3fa85f64-5717-4562-b3fc-2c963f66afa6"
	case "uri", "url", "iri", "uri-reference", "iri-reference":
		v = "https://example.com/resource"
	case "hostname", "idn-hostname":
		v = "example.com"
	case "ipv4":
		v = "192.0.2.10"
	case "ipv6":
		v = "2001:db8::10"
	case "byte", "base64":
		v = "ZXhhbXBsZQ=="
	case "password":
		v = "example-password"
	case "duration":
		v = "PT1H"
	default:
		v = "example"
	}
	if s.MaxLength != nil && len(v) > *s.MaxLength {
		v = v[:*s.MaxLength]
	}
	if s.MinLength != nil && len(v) < *s.MinLength {
		v += strings.Repeat("x", *s.MinLength-len(v))
	}
	return v
}

func integerValue(s *Shape) string {
	v := 1.0
	if s.Minimum != nil && v < *s.Minimum {
		v = math.Ceil(*s.Minimum)
	}
	if s.Maximum != nil && v > *s.Maximum {
		v = math.Floor(*s.Maximum)
	}
	return formatNumber(v)
}

func numberValue(s *Shape) string {
	v := 1.5
	if s.Minimum != nil && v < *s.Minimum {
		v = *s.Minimum
	}
	if s.Maximum != nil && v > *s.Maximum {
		v = *s.Maximum
	}
	return formatNumber(v)
}

func formatNumber(v float64) string {
	b, err := json.Marshal(v)
	if err != nil {
		return "0"
	}
	return string(b)
}

// setAt replaces the value at a dotted path of a decoded JSON value ("" is the value itself)
// and returns the result; a path that does not lead anywhere leaves the value as it was.
func setAt(root any, path string, v any) any {
	if path == "" {
		return v
	}
	parts := strings.Split(path, ".")
	cur := root
	for i, p := range parts {
		last := i == len(parts)-1
		switch node := cur.(type) {
		case map[string]any:
			if last {
				node[p] = v
				return root
			}
			next, ok := node[p]
			if !ok {
				return root
			}
			cur = next
		case []any:
			idx := -1
			for j := 0; j < len(node); j++ {
				if p == itoa(j) {
					idx = j
				}
			}
			if idx < 0 {
				return root
			}
			if last {
				node[idx] = v
				return root
			}
			cur = node[idx]
		default:
			return root
		}
	}
	return root
}

func itoa(i int) string {
	return formatNumber(float64(i))
}
