// Package utils is the runtime of the SDK: JSON helpers of the models, the encoding of
// parameters and bodies, and the sending of requests.
package utils

import (
	"bytes"
	"encoding/json"
	"errors"
	"fmt"
	"reflect"
	"sort"
)

// Field is one key of an object that a struct tag cannot carry.
type Field struct {
	Key   string
	Value any
	Omit  bool
}

// SortedKeys returns the keys of a map in byte order.
func SortedKeys[V any](m map[string]V) []string {
	keys := make([]string, 0, len(m))
	for k := range m {
		keys = append(keys, k)
	}
	sort.Strings(keys)
	return keys
}

// Contains tells whether the list holds the text.
func Contains(list []string, s string) bool {
	for _, v := range list {
		if v == s {
			return true
		}
	}
	return false
}

// MarshalObject writes the struct (through its tags) and adds the extra keys in order.
func MarshalObject(v any, extra []Field) ([]byte, error) {
	data, err := json.Marshal(v)
	if err != nil {
		return nil, err
	}
	data = bytes.TrimSpace(data)
	if len(data) < 2 || data[0] != '{' {
		return nil, errors.New("utils: not an object")
	}
	var out bytes.Buffer
	out.Write(data[:len(data)-1])
	first := len(data) == 2
	for _, f := range extra {
		if f.Omit {
			continue
		}
		key, err := json.Marshal(f.Key)
		if err != nil {
			return nil, err
		}
		value, err := json.Marshal(f.Value)
		if err != nil {
			return nil, err
		}
		if !first {
			out.WriteByte(',')
		}
		first = false
		out.Write(key)
		out.WriteByte(':')
		out.Write(value)
	}
	out.WriteByte('}')
	return out.Bytes(), nil
}

// ObjectFields splits a JSON object into its keys' raw values.
func ObjectFields(data []byte) (map[string]json.RawMessage, error) {
	var fields map[string]json.RawMessage
	if err := json.Unmarshal(data, &fields); err != nil {
		return nil, err
	}
	return fields, nil
}

// RequireFields returns an error naming the first of the required keys the object lacks (a
// present key may hold null: a nullable required field is written as null).
func RequireFields(model string, fields map[string]json.RawMessage, required []string) error {
	for _, k := range required {
		if _, ok := fields[k]; !ok {
			return fmt.Errorf("%s: the required field %q is missing", model, k)
		}
	}
	return nil
}

// CheckConst returns an error when the object holds the key with another value than the
// constant `want` (JSON text); an absent key is left to RequireFields.
func CheckConst(model string, fields map[string]json.RawMessage, key string, want string) error {
	raw, ok := fields[key]
	if !ok {
		return nil
	}
	var have, expected any
	if err := json.Unmarshal(raw, &have); err != nil {
		return err
	}
	if err := json.Unmarshal([]byte(want), &expected); err != nil {
		return err
	}
	if !reflect.DeepEqual(have, expected) {
		return fmt.Errorf("%s: the field %q must be %s, not %s", model, key, want, bytes.TrimSpace(raw))
	}
	return nil
}

// Pointer returns a pointer to a copy of v (a default or constant of an optional field).
func Pointer[T any](v T) *T {
	return &v
}

// IsNull tells whether the JSON value is null.
func IsNull(data []byte) bool {
	return string(bytes.TrimSpace(data)) == "null"
}

// Discriminator returns the text of an object's discriminating property.
func Discriminator(data []byte, property string) (string, error) {
	fields, err := ObjectFields(data)
	if err != nil {
		return "", err
	}
	raw, ok := fields[property]
	if !ok {
		return "", errors.New("utils: the object has no " + property + " property")
	}
	var tag string
	if err := json.Unmarshal(raw, &tag); err != nil {
		var number json.Number
		if json.Unmarshal(raw, &number) != nil {
			return "", errors.New("utils: the " + property + " property is not a text")
		}
		tag = number.String()
	}
	return tag, nil
}

// DecodeStrict decodes the value into v when it has every required key and no key v does not
// know; it tells whether it did.
func DecodeStrict(data []byte, v any, required []string) bool {
	if !hasKeys(data, required) {
		return false
	}
	d := json.NewDecoder(bytes.NewReader(data))
	d.DisallowUnknownFields()
	if err := d.Decode(v); err != nil {
		return false
	}
	return !d.More()
}

// DecodeLenient decodes the value into v when it has every required key; it tells whether it
// did.
func DecodeLenient(data []byte, v any, required []string) bool {
	if !hasKeys(data, required) {
		return false
	}
	return json.Unmarshal(data, v) == nil
}

func hasKeys(data []byte, required []string) bool {
	if len(required) == 0 {
		return true
	}
	fields, err := ObjectFields(data)
	if err != nil {
		return false
	}
	for _, k := range required {
		if _, ok := fields[k]; !ok {
			return false
		}
	}
	return true
}
