package utils

import (
	"encoding/json"
	"net/url"
	"reflect"
	"strconv"
	"strings"
)

// ValueAt is the raw JSON at a dotted path ("data.next", "items.0.id") of a body; false when
// it is absent, null or an empty text.
func ValueAt(data []byte, path string) (json.RawMessage, bool) {
	raw := json.RawMessage(data)
	for _, part := range strings.Split(path, ".") {
		if part == "" {
			continue
		}
		trimmed := strings.TrimSpace(string(raw))
		if strings.HasPrefix(trimmed, "[") {
			var list []json.RawMessage
			i, err := strconv.Atoi(part)
			if json.Unmarshal(raw, &list) != nil || err != nil || i < 0 || i >= len(list) {
				return nil, false
			}
			raw = list[i]
			continue
		}
		var object map[string]json.RawMessage
		if json.Unmarshal(raw, &object) != nil {
			return nil, false
		}
		next, ok := object[part]
		if !ok {
			return nil, false
		}
		raw = next
	}
	text := strings.TrimSpace(string(raw))
	if text == "" || text == "null" || text == `""` {
		return nil, false
	}
	return raw, true
}

// CountAt is the length of the list at a dotted path; false when there is none.
func CountAt(data []byte, path string) (int, bool) {
	raw, ok := ValueAt(data, path)
	if !ok {
		return 0, false
	}
	var list []json.RawMessage
	if json.Unmarshal(raw, &list) != nil {
		return 0, false
	}
	return len(list), true
}

// SetFromJSON sets the field (a pointer to it) from a raw JSON value, a text or a number
// either way round; it tells whether it could.
func SetFromJSON(field any, raw json.RawMessage) bool {
	if json.Unmarshal(raw, field) == nil {
		return true
	}
	// A number where the field takes text, or text where it takes a number.
	var text string
	if json.Unmarshal(raw, &text) == nil {
		return json.Unmarshal([]byte(text), field) == nil
	}
	quoted, _ := json.Marshal(strings.TrimSpace(string(raw)))
	return json.Unmarshal(quoted, field) == nil
}

func intOf(field any) (reflect.Value, int64, bool) {
	r := reflect.ValueOf(field)
	if r.Kind() != reflect.Pointer || r.IsNil() {
		return reflect.Value{}, 0, false
	}
	r = r.Elem()
	if r.Kind() == reflect.Pointer {
		if r.IsNil() {
			return r, 0, true
		}
		e := r.Elem()
		switch e.Kind() {
		case reflect.Int, reflect.Int8, reflect.Int16, reflect.Int32, reflect.Int64:
			return r, e.Int(), true
		case reflect.Float32, reflect.Float64:
			return r, int64(e.Float()), true
		}
		return reflect.Value{}, 0, false
	}
	switch r.Kind() {
	case reflect.Int, reflect.Int8, reflect.Int16, reflect.Int32, reflect.Int64:
		return r, r.Int(), true
	case reflect.Float32, reflect.Float64:
		return r, int64(r.Float()), true
	}
	return reflect.Value{}, 0, false
}

// Advance moves an offset or page field (a pointer to an integer or to a pointer to one) on by
// step; an unset field counts as start. It tells whether it could.
func Advance(field any, start, step int64) bool {
	r, current, ok := intOf(field)
	if !ok {
		return false
	}
	if r.Kind() == reflect.Pointer && r.IsNil() {
		current = start
	}
	next := current + step
	if r.Kind() == reflect.Pointer {
		v := reflect.New(r.Type().Elem())
		switch v.Elem().Kind() {
		case reflect.Float32, reflect.Float64:
			v.Elem().SetFloat(float64(next))
		default:
			v.Elem().SetInt(next)
		}
		r.Set(v)
		return true
	}
	switch r.Kind() {
	case reflect.Float32, reflect.Float64:
		r.SetFloat(float64(next))
	default:
		r.SetInt(next)
	}
	return true
}

// ShortPage tells whether a page of count results is the last one for the limit asked for.
func ShortPage(count int, limit any) bool {
	r, ok := indirect(limit)
	if !ok {
		return false
	}
	switch r.Kind() {
	case reflect.Int, reflect.Int8, reflect.Int16, reflect.Int32, reflect.Int64:
		return int64(count) < r.Int()
	case reflect.Float32, reflect.Float64:
		return float64(count) < r.Float()
	}
	return false
}

// NextURL is the URL of the next page named at a dotted path of the body, resolved against the
// URL of this page; false when there is none or it leaves the page's origin.
func NextURL(data []byte, path string, current string) (string, bool) {
	raw, ok := ValueAt(data, path)
	if !ok {
		return "", false
	}
	var text string
	if json.Unmarshal(raw, &text) != nil || text == "" {
		return "", false
	}
	base, err := url.Parse(current)
	if err != nil {
		return "", false
	}
	next, err := base.Parse(text)
	if err != nil {
		return "", false
	}
	if next.Scheme != base.Scheme || next.Host != base.Host {
		return "", false
	}
	return next.String(), true
}
