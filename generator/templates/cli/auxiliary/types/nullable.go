// Package types holds the value types the models share.
package types

import (
	"encoding/json"
)

// Nullable is a field that tells an absent value (nil, left out of the JSON), an explicit
// null and a value apart. Its zero value is absent.
type Nullable[T any] map[bool]T

// NewNullable holds a value.
func NewNullable[T any](v T) Nullable[T] {
	return Nullable[T]{true: v}
}

// NewNull holds an explicit null.
func NewNull[T any]() Nullable[T] {
	var zero T
	return Nullable[T]{false: zero}
}

// IsSet tells whether the field is present (a value or null).
func (n Nullable[T]) IsSet() bool {
	return len(n) > 0
}

// IsNull tells whether the field is an explicit null.
func (n Nullable[T]) IsNull() bool {
	_, null := n[false]
	return null
}

// Get returns the value and whether there is one (false when absent or null).
func (n Nullable[T]) Get() (T, bool) {
	v, ok := n[true]
	return v, ok
}

// MarshalJSON writes the value, or null.
func (n Nullable[T]) MarshalJSON() ([]byte, error) {
	if v, ok := n[true]; ok {
		return json.Marshal(v)
	}
	return []byte("null"), nil
}

// UnmarshalJSON reads a value or null.
func (n *Nullable[T]) UnmarshalJSON(data []byte) error {
	if string(data) == "null" {
		*n = NewNull[T]()
		return nil
	}
	var v T
	if err := json.Unmarshal(data, &v); err != nil {
		return err
	}
	*n = NewNullable(v)
	return nil
}
