// Package tftypes is a stand-in of the plugin library's package of that path, with just what the
// provider's conversion helpers use, for testing them offline: typed values that are null,
// unknown or known, read back with As, and types compared with Equal. NewValue refuses, as the
// library does, an object value whose attributes are not those of its type.
package tftypes

import (
	"fmt"
	"math/big"
)

type Type interface {
	Equal(Type) bool
}

type primitive struct{ name string }

func (p primitive) Equal(o Type) bool {
	q, ok := o.(primitive)
	return ok && q == p
}

var (
	String Type = primitive{"String"}
	Number Type = primitive{"Number"}
	Bool   Type = primitive{"Bool"}
)

type Object struct{ AttributeTypes map[string]Type }

func (o Object) Equal(t Type) bool {
	p, ok := t.(Object)
	if !ok || len(p.AttributeTypes) != len(o.AttributeTypes) {
		return false
	}
	for k, v := range o.AttributeTypes {
		if w, ok := p.AttributeTypes[k]; !ok || !w.Equal(v) {
			return false
		}
	}
	return true
}

type List struct{ ElementType Type }

func (l List) Equal(t Type) bool {
	o, ok := t.(List)
	return ok && o.ElementType.Equal(l.ElementType)
}

type Set struct{ ElementType Type }

func (l Set) Equal(t Type) bool {
	o, ok := t.(Set)
	return ok && o.ElementType.Equal(l.ElementType)
}

type Map struct{ ElementType Type }

func (l Map) Equal(t Type) bool {
	o, ok := t.(Map)
	return ok && o.ElementType.Equal(l.ElementType)
}

type unknown struct{}

// UnknownValue makes, given to NewValue, a value not yet known.
var UnknownValue = unknown{}

type Value struct {
	typ   Type
	value any
	known bool
}

func NewValue(t Type, v any) Value {
	if _, ok := v.(unknown); ok {
		return Value{typ: t}
	}
	if o, ok := t.(Object); ok && v != nil {
		m, ok := v.(map[string]Value)
		if !ok || len(m) != len(o.AttributeTypes) {
			panic(fmt.Sprintf("object value %v does not fit its type %v", v, t))
		}
		for k, at := range o.AttributeTypes {
			a, ok := m[k]
			if !ok || !a.typ.Equal(at) {
				panic(fmt.Sprintf("attribute %s of %v does not fit its type", k, v))
			}
		}
	}
	return Value{typ: t, value: v, known: true}
}

func (v Value) Type() Type    { return v.typ }
func (v Value) IsKnown() bool { return v.known }
func (v Value) IsNull() bool  { return v.known && v.value == nil }

func (v Value) As(dst any) error {
	if !v.known {
		return fmt.Errorf("unknown value")
	}
	switch d := dst.(type) {
	case *map[string]Value:
		if v.value == nil {
			*d = map[string]Value{}
			return nil
		}
		m, ok := v.value.(map[string]Value)
		if !ok {
			return fmt.Errorf("not a map: %v", v.value)
		}
		*d = m
	case *[]Value:
		if v.value == nil {
			*d = nil
			return nil
		}
		l, ok := v.value.([]Value)
		if !ok {
			return fmt.Errorf("not a list: %v", v.value)
		}
		*d = l
	case *string:
		s, _ := v.value.(string)
		*d = s
	case *bool:
		b, _ := v.value.(bool)
		*d = b
	case *big.Float:
		f, _ := v.value.(*big.Float)
		if f != nil {
			d.Set(f)
		}
	default:
		return fmt.Errorf("cannot read into %T", dst)
	}
	return nil
}

type AttributePath struct{}

// Transform is not walked by the helpers under test.
func Transform(v Value, _ func(*AttributePath, Value) (Value, error)) (Value, error) { return v, nil }
