// Tests of the provider's conversion helpers (internal/provider/convert.go of a generated
// provider), run by sdk-check against the stand-ins of the plugin packages under src/: the
// pages of a list joined, write-only values taken from the configuration and kept out of the
// state, values the API never returns kept on refresh, and the settings' values.
package provider

import (
	"errors"
	"math/big"
	"reflect"
	"testing"

	"github.com/hashicorp/terraform-plugin-framework/types"
	"github.com/hashicorp/terraform-plugin-go/tftypes"
)

// What provider.go declares beside the helpers.
type providerSecurity struct{ values map[string]any }

// listPage is an SDK response of a paginated list: its body and the pages after it.
type listPage struct {
	StatusCode int
	Body       *listBody
	rest       []*listPage
	fail       bool
}

type listBody struct {
	Data       []string `json:"data"`
	NextCursor *string  `json:"next_cursor,omitempty"`
}

func (p *listPage) Next() (*listPage, error) {
	if p.fail {
		return nil, errors.New("the server failed")
	}
	if len(p.rest) == 0 {
		return nil, nil
	}
	next := p.rest[0]
	next.rest = p.rest[1:]
	return next, nil
}

func page(cursor string, items ...string) *listPage {
	b := &listBody{Data: items}
	if cursor != "" {
		b.NextCursor = &cursor
	}
	return &listPage{StatusCode: 200, Body: b}
}

func TestAllPagesJoinsTheResultsOfEveryPage(t *testing.T) {
	cases := []struct {
		name  string
		first *listPage
		want  []any
		next  any
	}{
		{"one page", page("", "a", "b"), []any{"a", "b"}, nil},
		{"three pages", &listPage{Body: page("c1", "a").Body, rest: []*listPage{page("c2", "b", "c"), page("", "d")}}, []any{"a", "b", "c", "d"}, nil},
		{"an empty page ends the list", &listPage{Body: page("c1", "a").Body, rest: []*listPage{page("c2"), page("", "z")}}, []any{"a"}, "c1"},
	}
	for _, c := range cases {
		got, err := allPages(c.first, "data")
		if err != nil {
			t.Fatalf("%s: %v", c.name, err)
		}
		body, _ := got.(map[string]any)
		if !reflect.DeepEqual(body["data"], c.want) {
			t.Errorf("%s: data %v, want %v", c.name, body["data"], c.want)
		}
		if body["next_cursor"] != c.next {
			t.Errorf("%s: next_cursor %v, want %v", c.name, body["next_cursor"], c.next)
		}
	}
	// A page that fails fails the read; a list that never ends stops with an error.
	if _, err := allPages(&listPage{Body: page("c", "a").Body, fail: true}, "data"); err == nil {
		t.Error("a failing page was not reported")
	}
	endless := &listPage{Body: page("c", "a").Body}
	for i := 0; i < maxPages+5; i++ {
		endless.rest = append(endless.rest, page("c", "x"))
	}
	if _, err := allPages(endless, "data"); err == nil {
		t.Error("an endless list was read to the end")
	}
	// Nested results, and a response without pages.
	if got := setValueAt(map[string]any{"meta": map[string]any{"n": 1}}, "page.items", []any{1}); !reflect.DeepEqual(got,
		map[string]any{"meta": map[string]any{"n": 1}, "page": map[string]any{"items": []any{1}}}) {
		t.Errorf("setValueAt: %v", got)
	}
	if next, err := nextPage(struct{ Body string }{"x"}); next != nil || err != nil {
		t.Errorf("nextPage of a response without pages: %v %v", next, err)
	}
}

var (
	settingsType = tftypes.Object{AttributeTypes: map[string]tftypes.Type{"label": tftypes.String, "pin": tftypes.String}}
	keyType      = tftypes.Object{AttributeTypes: map[string]tftypes.Type{"name": tftypes.String, "secret": tftypes.String, "settings": settingsType}}
	keyShape     = &shape{Kind: "object", Attrs: map[string]*shape{
		"name":   {Wire: "name", Kind: "string"},
		"secret": {Wire: "secret", Kind: "string", WriteOnly: true},
		"settings": {Wire: "settings", Kind: "object", Attrs: map[string]*shape{
			"label": {Wire: "label", Kind: "string"},
			"pin":   {Wire: "pin", Kind: "string", WriteOnly: true},
		}},
	}}
)

func str(s string) tftypes.Value { return tftypes.NewValue(tftypes.String, s) }

func key(name, secret tftypes.Value, label, pin tftypes.Value) tftypes.Value {
	return tftypes.NewValue(keyType, map[string]tftypes.Value{
		"name": name, "secret": secret,
		"settings": tftypes.NewValue(settingsType, map[string]tftypes.Value{"label": label, "pin": pin}),
	})
}

func attrs(t *testing.T, v tftypes.Value) map[string]tftypes.Value {
	var m map[string]tftypes.Value
	if err := v.As(&m); err != nil {
		t.Fatal(err)
	}
	return m
}

func text(t *testing.T, v tftypes.Value) string {
	if v.IsNull() {
		return "<null>"
	}
	var s string
	if err := v.As(&s); err != nil {
		t.Fatal(err)
	}
	return s
}

func TestWriteOnlyValuesComeFromTheConfigurationAndStayOutOfTheState(t *testing.T) {
	null := tftypes.NewValue(tftypes.String, nil)
	planned := key(str("k"), null, str("l"), null)
	config := key(str("k"), str("s3cret"), str("l"), str("1234"))
	merged, err := takeWriteOnly(planned, config, keyShape)
	if err != nil {
		t.Fatal(err)
	}
	m := attrs(t, merged)
	if text(t, m["secret"]) != "s3cret" || text(t, attrs(t, m["settings"])["pin"]) != "1234" || text(t, m["name"]) != "k" {
		t.Errorf("merged: %v", m)
	}
	cleared, err := clearWriteOnly(key(str("k"), str("s3cret"), str("l"), str("1234")), keyShape)
	if err != nil {
		t.Fatal(err)
	}
	c := attrs(t, cleared)
	if text(t, c["secret"]) != "<null>" || text(t, attrs(t, c["settings"])["pin"]) != "<null>" {
		t.Errorf("write-only values kept: %v", c)
	}
	if text(t, c["name"]) != "k" || text(t, attrs(t, c["settings"])["label"]) != "l" {
		t.Errorf("other values lost: %v", c)
	}
	// A null object stays null; a plan without write-only shapes is left alone.
	if v, _ := clearWriteOnly(tftypes.NewValue(keyType, nil), keyShape); !v.IsNull() {
		t.Error("a null value was filled")
	}
	plain := &shape{Kind: "object", Attrs: map[string]*shape{"name": {Wire: "name", Kind: "string"}}}
	if plain.hasWriteOnly() || !keyShape.hasWriteOnly() {
		t.Error("hasWriteOnly")
	}
}

func TestARefreshKeepsNestedValuesTheAPINeverReturns(t *testing.T) {
	prior := tftypes.NewValue(settingsType, map[string]tftypes.Value{"label": str("old"), "pin": str("1234")})
	got, err := mergeWire(prior, map[string]any{"label": "new"}, keyShape.Attrs["settings"])
	if err != nil {
		t.Fatal(err)
	}
	m := attrs(t, got)
	if text(t, m["label"]) != "new" || text(t, m["pin"]) != "1234" {
		t.Errorf("merged settings: %v", m)
	}
	// Lists of the same length merge element by element; of another length they are replaced.
	list := &shape{Kind: "list", Elem: keyShape.Attrs["settings"]}
	priorList := tftypes.NewValue(tftypes.List{ElementType: settingsType}, []tftypes.Value{prior})
	got, err = mergeWire(priorList, []any{map[string]any{"label": "new"}}, list)
	if err != nil {
		t.Fatal(err)
	}
	var items []tftypes.Value
	_ = got.As(&items)
	if len(items) != 1 || text(t, attrs(t, items[0])["pin"]) != "1234" {
		t.Errorf("merged list: %v", items)
	}
	got, _ = mergeWire(priorList, []any{map[string]any{"label": "a"}, map[string]any{"label": "b"}}, list)
	_ = got.As(&items)
	if len(items) != 2 || text(t, attrs(t, items[0])["pin"]) != "<null>" {
		t.Errorf("replaced list: %v", items)
	}
}

func TestSettingsValues(t *testing.T) {
	if s, err := globalValue[string](`a "quoted" tenant`, "string"); err != nil || s != `a "quoted" tenant` {
		t.Errorf("string: %q %v", s, err)
	}
	if n, err := globalValue[int64]("42", "int"); err != nil || n != 42 {
		t.Errorf("int: %d %v", n, err)
	}
	if _, err := globalValue[int64]("forty-two", "int"); err == nil {
		t.Error("a number that is not one was taken")
	}
	if f, err := globalValue[float64]("1.5", "float"); err != nil || big.NewFloat(f).Cmp(big.NewFloat(1.5)) != 0 {
		t.Errorf("float: %v %v", f, err)
	}
	if u := serverURLOr(types.StringValue("https://mine.example"), "https://default.example"); u != "https://mine.example" {
		t.Errorf("given: %s", u)
	}
	for _, v := range []types.String{types.StringNull(), types.StringUnknown(), types.StringValue("")} {
		if u := serverURLOr(v, "https://default.example"); u != "https://default.example" {
			t.Errorf("not given (%v): %s", v, u)
		}
	}
}
