package provider

import (
	"bytes"
	"context"
	"encoding/json"
	"errors"
	"fmt"
	"math/big"
	"net/http"
	"reflect"
	"strings"

	"github.com/hashicorp/terraform-plugin-framework/attr"
	"github.com/hashicorp/terraform-plugin-framework/diag"
	"github.com/hashicorp/terraform-plugin-framework/tfsdk"
	"github.com/hashicorp/terraform-plugin-framework/types"
	"github.com/hashicorp/terraform-plugin-go/tftypes"
)

// shape tells how the value of one attribute travels between Terraform and the API: the key
// of the attribute in the API's JSON and the kind of its value. The resources convert their
// data models to the SDK's request types and back through this JSON form, so that one walk
// serves every attribute of every resource.
type shape struct {
	Wire  string            // the attribute's key in the API's JSON
	Kind  string            // string, int, float, number, bool, json, object, list, set, map
	Attrs map[string]*shape // object: the attributes by Terraform name
	Elem  *shape            // list, set, map: the elements
	// WriteOnly: the value is only in the configuration; Terraform keeps it in neither the plan
	// nor the state.
	WriteOnly bool
}

// hasWriteOnly tells whether the shape or one below it is write-only.
func (s *shape) hasWriteOnly() bool {
	if s == nil {
		return false
	}
	if s.WriteOnly {
		return true
	}
	for _, sub := range s.Attrs {
		if sub.hasWriteOnly() {
			return true
		}
	}
	return s.Elem.hasWriteOnly()
}

// tfType is the Terraform type of values of the shape.
func (s *shape) tfType() tftypes.Type {
	switch s.Kind {
	case "int", "float", "number":
		return tftypes.Number
	case "bool":
		return tftypes.Bool
	case "object":
		types := map[string]tftypes.Type{}
		for name, sub := range s.Attrs {
			types[name] = sub.tfType()
		}
		return tftypes.Object{AttributeTypes: types}
	case "list":
		return tftypes.List{ElementType: s.Elem.tfType()}
	case "set":
		return tftypes.Set{ElementType: s.Elem.tfType()}
	case "map":
		return tftypes.Map{ElementType: s.Elem.tfType()}
	default:
		return tftypes.String
	}
}

// diagError is the error of diagnostics that hold one.
func diagError(d diag.Diagnostics) error {
	var parts []string
	for _, e := range d.Errors() {
		parts = append(parts, e.Summary()+": "+e.Detail())
	}
	if len(parts) == 0 {
		return nil
	}
	return errors.New(strings.Join(parts, "; "))
}

// modelValue is the Terraform value of a data model (a pointer to its struct).
func modelValue(ctx context.Context, model any, typ attr.Type) (tftypes.Value, error) {
	var v attr.Value
	if d := tfsdk.ValueFrom(ctx, model, typ, &v); d.HasError() {
		return tftypes.Value{}, diagError(d)
	}
	return v.ToTerraformValue(ctx)
}

// setModel stores a Terraform value in a data model; values still unknown become null, as
// Terraform requires of a state after apply.
func setModel(ctx context.Context, model any, typ attr.Type, raw tftypes.Value) error {
	known, err := tftypes.Transform(raw, func(_ *tftypes.AttributePath, v tftypes.Value) (tftypes.Value, error) {
		if !v.IsKnown() {
			return tftypes.NewValue(v.Type(), nil), nil
		}
		return v, nil
	})
	if err != nil {
		return err
	}
	return assignModel(ctx, model, typ, known)
}

// assignModel stores a Terraform value, unknown parts included, in a data model.
func assignModel(ctx context.Context, model any, typ attr.Type, raw tftypes.Value) error {
	v, err := typ.ValueFromTerraform(ctx, raw)
	if err != nil {
		return err
	}
	return diagError(tfsdk.ValueAs(ctx, v, model))
}

// withWriteOnly puts the write-only values of the configuration into a data model read from
// the plan, where Terraform leaves them null, so that the request sends them.
func withWriteOnly(ctx context.Context, model any, typ attr.Type, s *shape, config tftypes.Value) error {
	if !s.hasWriteOnly() {
		return nil
	}
	planned, err := modelValue(ctx, model, typ)
	if err != nil {
		return err
	}
	merged, err := takeWriteOnly(planned, config, s)
	if err != nil {
		return err
	}
	return assignModel(ctx, model, typ, merged)
}

// takeWriteOnly is the planned value with the write-only parts of the configured one.
func takeWriteOnly(planned, config tftypes.Value, s *shape) (tftypes.Value, error) {
	if s.WriteOnly {
		if !config.Type().Equal(planned.Type()) {
			return planned, nil
		}
		return config, nil
	}
	if !s.hasWriteOnly() || planned.IsNull() || !planned.IsKnown() || config.IsNull() || !config.IsKnown() {
		return planned, nil
	}
	switch s.Kind {
	case "object":
		var p, c map[string]tftypes.Value
		if err := planned.As(&p); err != nil {
			return planned, err
		}
		if err := config.As(&c); err != nil {
			return planned, err
		}
		for name, sub := range s.Attrs {
			pv, ok := p[name]
			cv, found := c[name]
			if !ok || !found {
				continue
			}
			v, err := takeWriteOnly(pv, cv, sub)
			if err != nil {
				return planned, err
			}
			p[name] = v
		}
		return tftypes.NewValue(planned.Type(), p), nil
	case "list":
		var p, c []tftypes.Value
		if err := planned.As(&p); err != nil {
			return planned, err
		}
		if err := config.As(&c); err != nil {
			return planned, err
		}
		if len(p) != len(c) {
			return planned, nil
		}
		for i := range p {
			v, err := takeWriteOnly(p[i], c[i], s.Elem)
			if err != nil {
				return planned, err
			}
			p[i] = v
		}
		return tftypes.NewValue(planned.Type(), p), nil
	case "map":
		var p, c map[string]tftypes.Value
		if err := planned.As(&p); err != nil {
			return planned, err
		}
		if err := config.As(&c); err != nil {
			return planned, err
		}
		for k, pv := range p {
			if cv, ok := c[k]; ok {
				v, err := takeWriteOnly(pv, cv, s.Elem)
				if err != nil {
					return planned, err
				}
				p[k] = v
			}
		}
		return tftypes.NewValue(planned.Type(), p), nil
	}
	return planned, nil
}

// clearWriteOnly is a value with its write-only parts null, as Terraform requires of a plan
// and a state.
func clearWriteOnly(v tftypes.Value, s *shape) (tftypes.Value, error) {
	if s.WriteOnly {
		return tftypes.NewValue(v.Type(), nil), nil
	}
	if !s.hasWriteOnly() || v.IsNull() || !v.IsKnown() {
		return v, nil
	}
	switch s.Kind {
	case "object":
		var m map[string]tftypes.Value
		if err := v.As(&m); err != nil {
			return v, err
		}
		for name, sub := range s.Attrs {
			x, ok := m[name]
			if !ok {
				continue
			}
			c, err := clearWriteOnly(x, sub)
			if err != nil {
				return v, err
			}
			m[name] = c
		}
		return tftypes.NewValue(v.Type(), m), nil
	case "list", "set":
		var l []tftypes.Value
		if err := v.As(&l); err != nil {
			return v, err
		}
		for i := range l {
			c, err := clearWriteOnly(l[i], s.Elem)
			if err != nil {
				return v, err
			}
			l[i] = c
		}
		return tftypes.NewValue(v.Type(), l), nil
	case "map":
		var m map[string]tftypes.Value
		if err := v.As(&m); err != nil {
			return v, err
		}
		for k, x := range m {
			c, err := clearWriteOnly(x, s.Elem)
			if err != nil {
				return v, err
			}
			m[k] = c
		}
		return tftypes.NewValue(v.Type(), m), nil
	}
	return v, nil
}

// modelWire is a data model in the API's JSON form: an object keyed by the wire names.
func modelWire(ctx context.Context, model any, typ attr.Type, s *shape) (map[string]any, error) {
	raw, err := modelValue(ctx, model, typ)
	if err != nil {
		return nil, err
	}
	w, err := toWire(raw, s)
	if err != nil {
		return nil, err
	}
	out, _ := w.(map[string]any)
	if out == nil {
		out = map[string]any{}
	}
	return out, nil
}

// toWire is a Terraform value in the API's JSON form; null and unknown values are nil.
func toWire(v tftypes.Value, s *shape) (any, error) {
	if v.IsNull() || !v.IsKnown() {
		return nil, nil
	}
	switch s.Kind {
	case "string":
		var x string
		err := v.As(&x)
		return x, err
	case "json":
		var x string
		if err := v.As(&x); err != nil {
			return nil, err
		}
		if !json.Valid([]byte(x)) {
			return nil, fmt.Errorf("attribute %s: not a JSON value", s.Wire)
		}
		return json.RawMessage(x), nil
	case "int", "float", "number":
		var f big.Float
		if err := v.As(&f); err != nil {
			return nil, err
		}
		if s.Kind == "int" {
			i, _ := f.Int64()
			return i, nil
		}
		return json.Number(f.Text('g', -1)), nil
	case "bool":
		var b bool
		err := v.As(&b)
		return b, err
	case "object":
		var m map[string]tftypes.Value
		if err := v.As(&m); err != nil {
			return nil, err
		}
		out := map[string]any{}
		for name, sub := range s.Attrs {
			x, err := toWire(m[name], sub)
			if err != nil {
				return nil, err
			}
			if x != nil {
				out[sub.Wire] = x
			}
		}
		return out, nil
	case "list", "set":
		var l []tftypes.Value
		if err := v.As(&l); err != nil {
			return nil, err
		}
		out := make([]any, 0, len(l))
		for _, e := range l {
			x, err := toWire(e, s.Elem)
			if err != nil {
				return nil, err
			}
			out = append(out, x)
		}
		return out, nil
	case "map":
		var m map[string]tftypes.Value
		if err := v.As(&m); err != nil {
			return nil, err
		}
		out := map[string]any{}
		for k, e := range m {
			x, err := toWire(e, s.Elem)
			if err != nil {
				return nil, err
			}
			out[k] = x
		}
		return out, nil
	}
	return nil, fmt.Errorf("attribute %s: unknown kind %s", s.Wire, s.Kind)
}

// fromWire is the Terraform value of a value in the API's JSON form (decoded with UseNumber).
func fromWire(w any, s *shape) (tftypes.Value, error) {
	typ := s.tfType()
	if w == nil {
		return tftypes.NewValue(typ, nil), nil
	}
	switch s.Kind {
	case "string":
		if x, ok := w.(string); ok {
			return tftypes.NewValue(typ, x), nil
		}
		b, err := json.Marshal(w)
		if err != nil {
			return tftypes.Value{}, err
		}
		return tftypes.NewValue(typ, string(b)), nil
	case "json":
		b, err := json.Marshal(w)
		if err != nil {
			return tftypes.Value{}, err
		}
		return tftypes.NewValue(typ, string(b)), nil
	case "int", "float", "number":
		var text string
		switch x := w.(type) {
		case json.Number:
			text = x.String()
		case string:
			text = x
		default:
			text = fmt.Sprint(x)
		}
		f, _, err := big.ParseFloat(text, 10, 512, big.ToNearestEven)
		if err != nil {
			return tftypes.Value{}, fmt.Errorf("attribute %s: %w", s.Wire, err)
		}
		return tftypes.NewValue(typ, f), nil
	case "bool":
		b, ok := w.(bool)
		if !ok {
			return tftypes.Value{}, fmt.Errorf("attribute %s: not a boolean", s.Wire)
		}
		return tftypes.NewValue(typ, b), nil
	case "object":
		m, _ := w.(map[string]any)
		values := map[string]tftypes.Value{}
		for name, sub := range s.Attrs {
			v, err := fromWire(m[sub.Wire], sub)
			if err != nil {
				return tftypes.Value{}, err
			}
			values[name] = v
		}
		return tftypes.NewValue(typ, values), nil
	case "list", "set":
		l, _ := w.([]any)
		values := make([]tftypes.Value, 0, len(l))
		for _, e := range l {
			v, err := fromWire(e, s.Elem)
			if err != nil {
				return tftypes.Value{}, err
			}
			values = append(values, v)
		}
		return tftypes.NewValue(typ, values), nil
	case "map":
		m, _ := w.(map[string]any)
		values := map[string]tftypes.Value{}
		for k, e := range m {
			v, err := fromWire(e, s.Elem)
			if err != nil {
				return tftypes.Value{}, err
			}
			values[k] = v
		}
		return tftypes.NewValue(typ, values), nil
	}
	return tftypes.Value{}, fmt.Errorf("attribute %s: unknown kind %s", s.Wire, s.Kind)
}

// refreshModel sets the named attributes of a data model from an API value (any Go value of
// the SDK); attributes the value does not hold keep what they had.
func refreshModel(ctx context.Context, model any, typ attr.Type, s *shape, value any, names []string) error {
	return refreshModelKeeping(ctx, model, typ, s, value, names, nil)
}

// refreshModelKeeping is refreshModel where the attributes named in `keep` hold nested values
// the API never returns (write-only in the API): those keep what the model had, the rest of
// the attribute is refreshed.
func refreshModelKeeping(ctx context.Context, model any, typ attr.Type, s *shape, value any, names, keep []string) error {
	wire, err := encodeWire(value)
	if err != nil {
		return err
	}
	object, _ := wire.(map[string]any)
	if object == nil {
		return nil
	}
	raw, err := modelValue(ctx, model, typ)
	if err != nil {
		return err
	}
	var current map[string]tftypes.Value
	if err := raw.As(&current); err != nil {
		return err
	}
	for _, name := range names {
		sub := s.Attrs[name]
		if sub == nil {
			continue
		}
		x, present := object[sub.Wire]
		if !present {
			continue
		}
		fill := fromWire
		for _, k := range keep {
			if k == name {
				prior := current[name]
				fill = func(w any, s *shape) (tftypes.Value, error) { return mergeWire(prior, w, s) }
			}
		}
		v, err := fill(x, sub)
		if err != nil {
			return err
		}
		current[name] = v
	}
	return setModel(ctx, model, typ, tftypes.NewValue(s.tfType(), current))
}

// mergeWire is an API value over a prior Terraform value: the parts of an object the API
// value lacks keep their prior values; elements of lists of the same length and entries of
// maps of the same key are merged in the same way.
func mergeWire(prior tftypes.Value, w any, s *shape) (tftypes.Value, error) {
	if w == nil || prior.IsNull() || !prior.IsKnown() {
		return fromWire(w, s)
	}
	switch s.Kind {
	case "object":
		m, ok := w.(map[string]any)
		if !ok {
			return fromWire(w, s)
		}
		var p map[string]tftypes.Value
		if err := prior.As(&p); err != nil {
			return fromWire(w, s)
		}
		values := map[string]tftypes.Value{}
		for name, sub := range s.Attrs {
			x, present := m[sub.Wire]
			old, had := p[name]
			var (
				v   tftypes.Value
				err error
			)
			switch {
			case !present && had:
				v = old
			case had:
				v, err = mergeWire(old, x, sub)
			default:
				v, err = fromWire(x, sub)
			}
			if err != nil {
				return tftypes.Value{}, err
			}
			values[name] = v
		}
		return tftypes.NewValue(s.tfType(), values), nil
	case "list", "set":
		l, ok := w.([]any)
		var p []tftypes.Value
		if !ok || prior.As(&p) != nil || len(p) != len(l) {
			return fromWire(w, s)
		}
		values := make([]tftypes.Value, 0, len(l))
		for i, e := range l {
			v, err := mergeWire(p[i], e, s.Elem)
			if err != nil {
				return tftypes.Value{}, err
			}
			values = append(values, v)
		}
		return tftypes.NewValue(s.tfType(), values), nil
	case "map":
		m, ok := w.(map[string]any)
		var p map[string]tftypes.Value
		if !ok || prior.As(&p) != nil {
			return fromWire(w, s)
		}
		values := map[string]tftypes.Value{}
		for k, e := range m {
			var (
				v   tftypes.Value
				err error
			)
			if old, had := p[k]; had {
				v, err = mergeWire(old, e, s.Elem)
			} else {
				v, err = fromWire(e, s.Elem)
			}
			if err != nil {
				return tftypes.Value{}, err
			}
			values[k] = v
		}
		return tftypes.NewValue(s.tfType(), values), nil
	}
	return fromWire(w, s)
}

// encodeWire is a Go value of the SDK in the JSON form: objects as maps, numbers exact.
func encodeWire(value any) (any, error) {
	if value == nil {
		return nil, nil
	}
	b, err := json.Marshal(value)
	if err != nil {
		return nil, err
	}
	dec := json.NewDecoder(bytes.NewReader(b))
	dec.UseNumber()
	var out any
	if err := dec.Decode(&out); err != nil {
		return nil, err
	}
	return out, nil
}

// decodeWire fills a Go value of the SDK from the JSON form.
func decodeWire(value any, out any) error {
	b, err := json.Marshal(value)
	if err != nil {
		return err
	}
	return json.Unmarshal(b, out)
}

// responseBody is the body an SDK response holds: its first field that is set, other than the
// status, the content type and the raw response.
func responseBody(res any) any {
	rv := reflect.ValueOf(res)
	for rv.Kind() == reflect.Pointer {
		if rv.IsNil() {
			return nil
		}
		rv = rv.Elem()
	}
	if rv.Kind() != reflect.Struct {
		return nil
	}
	for i := 0; i < rv.NumField(); i++ {
		f := rv.Type().Field(i)
		switch f.Name {
		case "ContentType", "StatusCode", "RawResponse", "Headers":
			continue
		}
		v := rv.Field(i)
		if !f.IsExported() || v.IsZero() {
			continue
		}
		return v.Interface()
	}
	return nil
}

// statusCode is the HTTP status of a failed call, 0 when it is not known.
func statusCode(err error) int {
	for e := err; e != nil; e = errors.Unwrap(e) {
		rv := reflect.ValueOf(e)
		for rv.Kind() == reflect.Pointer || rv.Kind() == reflect.Interface {
			if rv.IsNil() {
				break
			}
			rv = rv.Elem()
		}
		if rv.Kind() != reflect.Struct {
			continue
		}
		if f := rv.FieldByName("StatusCode"); f.IsValid() && f.CanInt() {
			return int(f.Int())
		}
		if f := rv.FieldByName("RawResponse"); f.IsValid() {
			if r, ok := f.Interface().(*http.Response); ok && r != nil {
				return r.StatusCode
			}
		}
	}
	return 0
}

// isStatus tells whether a failed call answered with one of the codes.
func isStatus(err error, codes ...int) bool {
	got := statusCode(err)
	for _, c := range codes {
		if got == c {
			return true
		}
	}
	return false
}

// decodeSecurity makes the SDK's credentials of type T from the provider's values.
func decodeSecurity[T any](values map[string]any) (T, error) {
	var out T
	err := decodeWire(values, &out)
	return out, err
}

// firstElement is the first element of an SDK array value (nil for an empty one).
func firstElement(value any) any {
	wire, err := encodeWire(value)
	if err != nil {
		return nil
	}
	if l, ok := wire.([]any); ok && len(l) > 0 {
		return l[0]
	}
	return nil
}

// operationSecurity makes the credentials of an operation with its own security from the
// provider's settings (the fields the two share by name).
func operationSecurity[T any](s *providerSecurity) T {
	var out T
	if s != nil && len(s.values) > 0 {
		_ = decodeWire(s.values, &out)
	}
	return out
}

// serverURLOr is the server URL a resource's attribute gives, else the operation's own.
func serverURLOr(v types.String, fallback string) string {
	if !v.IsNull() && !v.IsUnknown() && v.ValueString() != "" {
		return v.ValueString()
	}
	return fallback
}

// globalValue makes the SDK's value of a global parameter from the provider's setting: the
// text itself for a string, else the text read as JSON (a number, a boolean, an object).
func globalValue[T any](text string, kind string) (T, error) {
	var out T
	raw := []byte(text)
	if kind == "string" {
		b, err := json.Marshal(text)
		if err != nil {
			return out, err
		}
		raw = b
	}
	if err := json.Unmarshal(raw, &out); err != nil {
		return out, fmt.Errorf("%q: %w", text, err)
	}
	return out, nil
}

// maxPages bounds the pages one read follows, so that a list whose pages never end stops.
const maxPages = 1000

// allPages reads the pages after a paginated SDK response and returns the body of the last
// page in the JSON form, holding at the dotted path `results` the results of every page in
// order. The pages end when the SDK has no next page or a page has no results.
func allPages(res any, results string) (any, error) {
	first, err := encodeWire(responseBody(res))
	if err != nil {
		return nil, err
	}
	items, _ := valueAt(first, results).([]any)
	last := first
	current := res
	for page := 1; ; page++ {
		next, err := nextPage(current)
		if err != nil {
			return nil, err
		}
		if next == nil {
			break
		}
		if page >= maxPages {
			return nil, fmt.Errorf("the list did not end after %d pages", maxPages)
		}
		body, err := encodeWire(responseBody(next))
		if err != nil {
			return nil, err
		}
		more, _ := valueAt(body, results).([]any)
		if len(more) == 0 {
			break
		}
		items = append(items, more...)
		last = body
		current = next
	}
	if items == nil {
		return last, nil
	}
	return setValueAt(last, results, items), nil
}

// nextPage is the page after an SDK response (its Next method), nil after the last one.
func nextPage(res any) (any, error) {
	rv := reflect.ValueOf(res)
	if !rv.IsValid() {
		return nil, nil
	}
	m := rv.MethodByName("Next")
	if !m.IsValid() || m.Type().NumIn() != 0 || m.Type().NumOut() != 2 {
		return nil, nil
	}
	out := m.Call(nil)
	if err, _ := out[1].Interface().(error); err != nil {
		return nil, err
	}
	if (out[0].Kind() == reflect.Pointer || out[0].Kind() == reflect.Interface) && out[0].IsNil() {
		return nil, nil
	}
	return out[0].Interface(), nil
}

// valueAt is the value at a dotted path of objects in the JSON form ("" is the value itself).
func valueAt(v any, path string) any {
	if path == "" {
		return v
	}
	for _, key := range strings.Split(path, ".") {
		m, ok := v.(map[string]any)
		if !ok {
			return nil
		}
		v = m[key]
	}
	return v
}

// setValueAt sets the value at a dotted path of objects, making the objects on the way.
func setValueAt(v any, path string, value any) any {
	if path == "" {
		return value
	}
	root, ok := v.(map[string]any)
	if !ok {
		root = map[string]any{}
	}
	m := root
	keys := strings.Split(path, ".")
	for _, key := range keys[:len(keys)-1] {
		inner, ok := m[key].(map[string]any)
		if !ok {
			inner = map[string]any{}
			m[key] = inner
		}
		m = inner
	}
	m[keys[len(keys)-1]] = value
	return root
}
