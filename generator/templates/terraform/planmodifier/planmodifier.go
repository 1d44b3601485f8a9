// Package planmodifier holds the plan modifiers of the provider's attributes: RequiresReplace
// for attributes that can be set on create but not updated, UseStateForUnknown for attributes
// only the API sets, so that a plan does not show them as changing on every apply.
package planmodifier

import (
	"context"

	fw "github.com/hashicorp/terraform-plugin-framework/resource/schema/planmodifier"
)

// Modifier is one behaviour, usable on attributes of every kind.
type Modifier struct {
	replace bool
}

// RequiresReplace replaces the resource when the configured value changes.
func RequiresReplace() Modifier { return Modifier{replace: true} }

// UseStateForUnknown keeps the value of the state while the API gives no new one.
func UseStateForUnknown() Modifier { return Modifier{} }

func (m Modifier) Description(_ context.Context) string {
	if m.replace {
		return "Changing this value replaces the resource."
	}
	return "The value stays as the state holds it until the API changes it."
}

func (m Modifier) MarkdownDescription(ctx context.Context) string { return m.Description(ctx) }

func (m Modifier) PlanModifyString(_ context.Context, req fw.StringRequest, resp *fw.StringResponse) {
	if req.State.Raw.IsNull() || req.Plan.Raw.IsNull() {
		return
	}
	if m.replace {
		if !req.ConfigValue.IsUnknown() && !req.PlanValue.Equal(req.StateValue) {
			resp.RequiresReplace = true
		}
		return
	}
	if req.PlanValue.IsUnknown() && !req.StateValue.IsNull() && req.ConfigValue.IsNull() {
		resp.PlanValue = req.StateValue
	}
}

func (m Modifier) PlanModifyInt64(_ context.Context, req fw.Int64Request, resp *fw.Int64Response) {
	if req.State.Raw.IsNull() || req.Plan.Raw.IsNull() {
		return
	}
	if m.replace {
		if !req.ConfigValue.IsUnknown() && !req.PlanValue.Equal(req.StateValue) {
			resp.RequiresReplace = true
		}
		return
	}
	if req.PlanValue.IsUnknown() && !req.StateValue.IsNull() && req.ConfigValue.IsNull() {
		resp.PlanValue = req.StateValue
	}
}

func (m Modifier) PlanModifyFloat64(_ context.Context, req fw.Float64Request, resp *fw.Float64Response) {
	if req.State.Raw.IsNull() || req.Plan.Raw.IsNull() {
		return
	}
	if m.replace {
		if !req.ConfigValue.IsUnknown() && !req.PlanValue.Equal(req.StateValue) {
			resp.RequiresReplace = true
		}
		return
	}
	if req.PlanValue.IsUnknown() && !req.StateValue.IsNull() && req.ConfigValue.IsNull() {
		resp.PlanValue = req.StateValue
	}
}

func (m Modifier) PlanModifyNumber(_ context.Context, req fw.NumberRequest, resp *fw.NumberResponse) {
	if req.State.Raw.IsNull() || req.Plan.Raw.IsNull() {
		return
	}
	if m.replace {
		if !req.ConfigValue.IsUnknown() && !req.PlanValue.Equal(req.StateValue) {
			resp.RequiresReplace = true
		}
		return
	}
	if req.PlanValue.IsUnknown() && !req.StateValue.IsNull() && req.ConfigValue.IsNull() {
		resp.PlanValue = req.StateValue
	}
}

func (m Modifier) PlanModifyBool(_ context.Context, req fw.BoolRequest, resp *fw.BoolResponse) {
	if req.State.Raw.IsNull() || req.Plan.Raw.IsNull() {
		return
	}
	if m.replace {
		if !req.ConfigValue.IsUnknown() && !req.PlanValue.Equal(req.StateValue) {
			resp.RequiresReplace = true
		}
		return
	}
	if req.PlanValue.IsUnknown() && !req.StateValue.IsNull() && req.ConfigValue.IsNull() {
		resp.PlanValue = req.StateValue
	}
}

func (m Modifier) PlanModifyList(_ context.Context, req fw.ListRequest, resp *fw.ListResponse) {
	if req.State.Raw.IsNull() || req.Plan.Raw.IsNull() {
		return
	}
	if m.replace {
		if !req.ConfigValue.IsUnknown() && !req.PlanValue.Equal(req.StateValue) {
			resp.RequiresReplace = true
		}
		return
	}
	if req.PlanValue.IsUnknown() && !req.StateValue.IsNull() && req.ConfigValue.IsNull() {
		resp.PlanValue = req.StateValue
	}
}

func (m Modifier) PlanModifySet(_ context.Context, req fw.SetRequest, resp *fw.SetResponse) {
	if req.State.Raw.IsNull() || req.Plan.Raw.IsNull() {
		return
	}
	if m.replace {
		if !req.ConfigValue.IsUnknown() && !req.PlanValue.Equal(req.StateValue) {
			resp.RequiresReplace = true
		}
		return
	}
	if req.PlanValue.IsUnknown() && !req.StateValue.IsNull() && req.ConfigValue.IsNull() {
		resp.PlanValue = req.StateValue
	}
}

func (m Modifier) PlanModifyMap(_ context.Context, req fw.MapRequest, resp *fw.MapResponse) {
	if req.State.Raw.IsNull() || req.Plan.Raw.IsNull() {
		return
	}
	if m.replace {
		if !req.ConfigValue.IsUnknown() && !req.PlanValue.Equal(req.StateValue) {
			resp.RequiresReplace = true
		}
		return
	}
	if req.PlanValue.IsUnknown() && !req.StateValue.IsNull() && req.ConfigValue.IsNull() {
		resp.PlanValue = req.StateValue
	}
}

func (m Modifier) PlanModifyObject(_ context.Context, req fw.ObjectRequest, resp *fw.ObjectResponse) {
	if req.State.Raw.IsNull() || req.Plan.Raw.IsNull() {
		return
	}
	if m.replace {
		if !req.ConfigValue.IsUnknown() && !req.PlanValue.Equal(req.StateValue) {
			resp.RequiresReplace = true
		}
		return
	}
	if req.PlanValue.IsUnknown() && !req.StateValue.IsNull() && req.ConfigValue.IsNull() {
		resp.PlanValue = req.StateValue
	}
}
