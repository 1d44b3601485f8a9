package utils

import (
	"bytes"
	"context"
	"encoding/json"
	"fmt"
	"io"
	"mime/multipart"
	"net/textproto"
	"net/url"
	"reflect"
	"sort"
	"strings"
	"time"
)

// Body is an encoded request body: bytes that every attempt sends again, or a stream sent
// once.
type Body struct {
	Bytes       []byte
	Stream      io.Reader
	ContentType string
}

// Reader is a fresh reader of the body; nil for no body.
func (b Body) Reader() io.Reader {
	if b.Stream != nil {
		return b.Stream
	}
	if b.Bytes == nil {
		return nil
	}
	return bytes.NewReader(b.Bytes)
}

// JSONBody encodes a value as JSON.
func JSONBody(v any, contentType string) (Body, error) {
	data, err := json.Marshal(v)
	if err != nil {
		return Body{}, fmt.Errorf("encode the request body: %w", err)
	}
	return Body{Bytes: data, ContentType: contentType}, nil
}

// BytesBody sends bytes as they are.
func BytesBody(data []byte, contentType string) (Body, error) {
	return Body{Bytes: append([]byte{}, data...), ContentType: contentType}, nil
}

// TextBody sends a scalar as text.
func TextBody(v any, contentType string) (Body, error) {
	r, ok := indirect(v)
	if !ok {
		return Body{}, nil
	}
	s, ok := scalar(r)
	if !ok {
		return JSONBody(v, contentType)
	}
	return Body{Bytes: []byte(s), ContentType: contentType}, nil
}

// FormStyle is how a field of a form body is written when its style is not the plain form
// style: "deepObject", "spaceDelimited" or "pipeDelimited".
type FormStyle struct {
	Style   string
	Explode bool
}

// FormBody encodes an object (a struct by its JSON keys, or a map) as a form; lists repeat
// their key. A field named in styles is written by its style instead: deepObject as
// "name[key]=value" (nested objects and lists as further brackets, list items by index), the
// delimited styles as one value joined by a space or "|" unless exploded.
func FormBody(v any, styles map[string]FormStyle) (Body, error) {
	form := url.Values{}
	r, ok := indirect(v)
	if ok {
		for _, f := range objectFields(r) {
			if style, ok := styles[f.key]; ok {
				if err := addStyledFormField(form, f.key, f.value, style); err != nil {
					return Body{}, err
				}
				continue
			}
			if s, ok := scalar(f.value); ok {
				form.Add(f.key, s)
			} else if f.value.Kind() == reflect.Slice || f.value.Kind() == reflect.Array {
				for _, item := range items(f.value) {
					form.Add(f.key, item)
				}
			} else {
				data, err := json.Marshal(f.value.Interface())
				if err != nil {
					return Body{}, fmt.Errorf("encode the form field %s: %w", f.key, err)
				}
				form.Add(f.key, string(data))
			}
		}
	}
	return Body{Bytes: []byte(form.Encode()), ContentType: "application/x-www-form-urlencoded"}, nil
}

// addStyledFormField writes one field in its style, from the field's JSON form.
func addStyledFormField(form url.Values, key string, v reflect.Value, style FormStyle) error {
	data, err := json.Marshal(v.Interface())
	if err != nil {
		return fmt.Errorf("encode the form field %s: %w", key, err)
	}
	dec := json.NewDecoder(bytes.NewReader(data))
	dec.UseNumber()
	var plain any
	if err := dec.Decode(&plain); err != nil {
		return fmt.Errorf("encode the form field %s: %w", key, err)
	}
	if style.Style == "deepObject" {
		addDeepFormField(form, key, plain)
		return nil
	}
	sep := "|"
	if style.Style == "spaceDelimited" {
		sep = " "
	}
	switch x := plain.(type) {
	case []any:
		parts := make([]string, 0, len(x))
		for _, item := range x {
			parts = append(parts, formText(item))
		}
		if style.Explode {
			for _, p := range parts {
				form.Add(key, p)
			}
		} else {
			form.Add(key, strings.Join(parts, sep))
		}
	case map[string]any:
		keys := sortedKeys(x)
		if style.Explode {
			for _, k := range keys {
				form.Add(k, formText(x[k]))
			}
		} else {
			parts := make([]string, 0, 2*len(keys))
			for _, k := range keys {
				parts = append(parts, k, formText(x[k]))
			}
			form.Add(key, strings.Join(parts, sep))
		}
	case nil:
	default:
		form.Add(key, formText(x))
	}
	return nil
}

func addDeepFormField(form url.Values, name string, v any) {
	switch x := v.(type) {
	case []any:
		for i, item := range x {
			addDeepFormField(form, fmt.Sprintf("%s[%d]", name, i), item)
		}
	case map[string]any:
		for _, k := range sortedKeys(x) {
			addDeepFormField(form, name+"["+k+"]", x[k])
		}
	case nil:
	default:
		form.Add(name, formText(x))
	}
}

// formText is a JSON scalar as form text; objects and lists as JSON.
func formText(v any) string {
	switch x := v.(type) {
	case string:
		return x
	case json.Number:
		return x.String()
	case bool:
		if x {
			return "true"
		}
		return "false"
	case nil:
		return ""
	default:
		data, err := json.Marshal(x)
		if err != nil {
			return ""
		}
		return string(data)
	}
}

func sortedKeys(m map[string]any) []string {
	keys := make([]string, 0, len(m))
	for k := range m {
		keys = append(keys, k)
	}
	sort.Strings(keys)
	return keys
}

// File is a file part of a multipart body.
type File struct {
	FileName    string
	Content     io.Reader
	ContentType string
}

// MultipartBody encodes an object as multipart/form-data: files ([]byte, io.Reader or a
// struct with FileName and Content) as file parts, scalars as fields, other values as JSON.
func MultipartBody(v any) (Body, error) {
	var buf bytes.Buffer
	w := multipart.NewWriter(&buf)
	r, ok := indirect(v)
	if ok {
		for _, f := range objectFields(r) {
			if err := writePart(w, f.key, f.value); err != nil {
				return Body{}, err
			}
		}
	}
	if err := w.Close(); err != nil {
		return Body{}, err
	}
	return Body{Bytes: buf.Bytes(), ContentType: w.FormDataContentType()}, nil
}

func writePart(w *multipart.Writer, key string, v reflect.Value) error {
	if v.CanInterface() {
		switch x := v.Interface().(type) {
		case []byte:
			return writeFile(w, key, key, "application/octet-stream", bytes.NewReader(x))
		case io.Reader:
			return writeFile(w, key, key, "application/octet-stream", x)
		}
	}
	if v.Kind() == reflect.Struct {
		name, content := v.FieldByName("FileName"), v.FieldByName("Content")
		if name.IsValid() && content.IsValid() {
			fileName := ""
			if n, ok := indirect(name.Interface()); ok {
				fileName, _ = scalar(n)
			}
			c, ok := indirect(content.Interface())
			if !ok {
				return nil
			}
			var reader io.Reader
			switch x := c.Interface().(type) {
			case []byte:
				reader = bytes.NewReader(x)
			case io.Reader:
				reader = x
			default:
				return fmt.Errorf("the file %s has no content", key)
			}
			contentType := "application/octet-stream"
			if ct := v.FieldByName("ContentType"); ct.IsValid() {
				if t, ok := indirect(ct.Interface()); ok {
					if s, _ := scalar(t); s != "" {
						contentType = s
					}
				}
			}
			return writeFile(w, key, fileName, contentType, reader)
		}
	}
	if s, ok := scalar(v); ok {
		return w.WriteField(key, s)
	}
	if v.Kind() == reflect.Slice || v.Kind() == reflect.Array {
		for i := 0; i < v.Len(); i++ {
			item, ok := indirect(v.Index(i).Interface())
			if !ok {
				continue
			}
			if err := writePart(w, key, item); err != nil {
				return err
			}
		}
		return nil
	}
	data, err := json.Marshal(v.Interface())
	if err != nil {
		return fmt.Errorf("encode the part %s: %w", key, err)
	}
	return w.WriteField(key, string(data))
}

var quoteEscaper = strings.NewReplacer("\\", "\\\\", `"`, "\\\"", "\r", "", "\n", "")

func writeFile(w *multipart.Writer, key, fileName, contentType string, r io.Reader) error {
	h := make(textproto.MIMEHeader)
	h.Set("Content-Disposition", fmt.Sprintf(`form-data; name="%s"; filename="%s"`, quoteEscaper.Replace(key), quoteEscaper.Replace(fileName)))
	h.Set("Content-Type", contentType)
	part, err := w.CreatePart(h)
	if err != nil {
		return err
	}
	_, err = io.Copy(part, r)
	return err
}

type objectField struct {
	key   string
	value reflect.Value
}

// objectFields are the present fields of a struct (by JSON key) or a map (keys in byte order).
func objectFields(r reflect.Value) []objectField {
	var out []objectField
	switch r.Kind() {
	case reflect.Struct:
		t := r.Type()
		for i := 0; i < t.NumField(); i++ {
			f := t.Field(i)
			if !f.IsExported() {
				continue
			}
			key := strings.Split(f.Tag.Get("json"), ",")[0]
			if key == "-" || key == "" {
				key = f.Tag.Get("form")
			}
			if key == "" {
				continue
			}
			v, ok := indirect(r.Field(i).Interface())
			if !ok {
				continue
			}
			out = append(out, objectField{key, v})
		}
	case reflect.Map:
		for _, k := range SortedKeys(mapOf(r)) {
			v, ok := indirect(r.MapIndex(reflect.ValueOf(k).Convert(r.Type().Key())).Interface())
			if ok {
				out = append(out, objectField{k, v})
			}
		}
	}
	return out
}

func mapOf(r reflect.Value) map[string]bool {
	out := map[string]bool{}
	if r.Type().Key().Kind() != reflect.String {
		return out
	}
	for _, k := range r.MapKeys() {
		out[k.String()] = true
	}
	return out
}

// WithTimeout bounds the context when the timeout is positive; the cancel function is
// always callable.
func WithTimeout(ctx context.Context, timeout time.Duration) (context.Context, context.CancelFunc) {
	if timeout <= 0 {
		return context.WithCancel(ctx)
	}
	return context.WithTimeout(ctx, timeout)
}

type cancelOnClose struct {
	io.ReadCloser
	cancel context.CancelFunc
}

func (c cancelOnClose) Close() error {
	err := c.ReadCloser.Close()
	c.cancel()
	return err
}

// CancelOnClose ends the call's context when the caller closes the streamed body.
func CancelOnClose(body io.ReadCloser, cancel context.CancelFunc) io.ReadCloser {
	if body == nil {
		cancel()
		return io.NopCloser(strings.NewReader(""))
	}
	return cancelOnClose{body, cancel}
}

// Guard is get() when ok, else nil.
func Guard(ok bool, get func() *string) *string {
	if !ok {
		return nil
	}
	return get()
}

// Alternative is get() when ok, else an alternative that is never satisfied.
func Alternative(ok bool, get func() []SecurityInput) []SecurityInput {
	if !ok {
		return []SecurityInput{{Kind: "http:bearer"}}
	}
	return get()
}

// TextOf is the text of a scalar, nil for none.
func TextOf(v any) *string {
	r, ok := indirect(v)
	if !ok {
		return nil
	}
	s, ok := scalar(r)
	if !ok {
		return nil
	}
	return &s
}

// TextOr is the text, or the fallback when it is nil or empty.
func TextOr(p *string, fallback string) string {
	if p == nil || *p == "" {
		return fallback
	}
	return *p
}
