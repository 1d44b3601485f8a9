package provider

import (
	"context"
	"encoding/json"
	"fmt"
	"math/big"
	"strconv"

	"github.com/hashicorp/terraform-plugin-framework/diag"
	"github.com/hashicorp/terraform-plugin-framework/path"
	"github.com/hashicorp/terraform-plugin-framework/tfsdk"
	"github.com/hashicorp/terraform-plugin-framework/types"
)

// importField is one attribute that an import identifier sets.
type importField struct {
	Name string // the attribute
	Kind string // string, int, float, number, bool
}

// importState sets the identifying attributes of a resource from the identifier given to
// `terraform import`: the value itself for one attribute, a JSON object of them for several.
func importState(ctx context.Context, id string, state *tfsdk.State, fields []importField) diag.Diagnostics {
	var diags diag.Diagnostics
	values := map[string]string{}
	if len(fields) == 1 {
		values[fields[0].Name] = id
	} else {
		var object map[string]any
		if err := json.Unmarshal([]byte(id), &object); err != nil {
			diags.AddError("Invalid import identifier", "expected a JSON object of the attributes "+fieldNames(fields)+": "+err.Error())
			return diags
		}
		for _, f := range fields {
			v, ok := object[f.Name]
			if !ok {
				diags.AddError("Invalid import identifier", "the attribute "+f.Name+" is missing")
				return diags
			}
			if s, isText := v.(string); isText {
				values[f.Name] = s
			} else {
				values[f.Name] = fmt.Sprint(v)
			}
		}
	}
	for _, f := range fields {
		text := values[f.Name]
		switch f.Kind {
		case "int":
			i, err := strconv.ParseInt(text, 10, 64)
			if err != nil {
				diags.AddError("Invalid import identifier", f.Name+" must be an integer: "+err.Error())
				return diags
			}
			diags.Append(state.SetAttribute(ctx, path.Root(f.Name), types.Int64Value(i))...)
		case "float":
			x, err := strconv.ParseFloat(text, 64)
			if err != nil {
				diags.AddError("Invalid import identifier", f.Name+" must be a number: "+err.Error())
				return diags
			}
			diags.Append(state.SetAttribute(ctx, path.Root(f.Name), types.Float64Value(x))...)
		case "bool":
			b, err := strconv.ParseBool(text)
			if err != nil {
				diags.AddError("Invalid import identifier", f.Name+" must be true or false: "+err.Error())
				return diags
			}
			diags.Append(state.SetAttribute(ctx, path.Root(f.Name), types.BoolValue(b))...)
		case "number":
			n, _, err := big.ParseFloat(text, 10, 512, big.ToNearestEven)
			if err != nil {
				diags.AddError("Invalid import identifier", f.Name+" must be a number: "+err.Error())
				return diags
			}
			diags.Append(state.SetAttribute(ctx, path.Root(f.Name), types.NumberValue(n))...)
		default:
			diags.Append(state.SetAttribute(ctx, path.Root(f.Name), types.StringValue(text))...)
		}
	}
	return diags
}

func fieldNames(fields []importField) string {
	out := ""
	for i, f := range fields {
		if i > 0 {
			out += ", "
		}
		out += f.Name
	}
	return out
}
