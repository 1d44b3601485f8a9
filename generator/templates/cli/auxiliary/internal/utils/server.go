package utils

import (
	"fmt"
	"strings"
)

// ServerVariable is one variable of a server URL template: its default and, when closed, the
// values it may take.
type ServerVariable struct {
	Name    string
	Default string
	Enum    []string
}

// Server is one server of the API: a URL template such as "https://{region}.example.com/v1".
type Server struct {
	ID        string
	URL       string
	Variables []ServerVariable
}

// ServerURL fills the variables of the server's URL: values given win, the others take their
// defaults; a value outside a closed variable's list is refused.
func ServerURL(s Server, values map[string]string) (string, error) {
	out := s.URL
	for _, v := range s.Variables {
		value, given := values[v.Name]
		if !given {
			value = v.Default
		}
		if len(v.Enum) > 0 && !Contains(v.Enum, value) {
			return "", fmt.Errorf("server variable %s: %q is not one of %s", v.Name, value, strings.Join(v.Enum, ", "))
		}
		out = strings.ReplaceAll(out, "{"+v.Name+"}", value)
	}
	return out, nil
}

// PickServer is the server with the id when one is given, else the one at the index.
func PickServer(servers []Server, id string, index int) (Server, error) {
	if id != "" {
		for _, s := range servers {
			if s.ID == id {
				return s, nil
			}
		}
		ids := make([]string, 0, len(servers))
		for _, s := range servers {
			if s.ID != "" {
				ids = append(ids, s.ID)
			}
		}
		return Server{}, fmt.Errorf("no server has the id %q (the ids are %s)", id, strings.Join(ids, ", "))
	}
	if index < 0 || index >= len(servers) {
		return Server{}, fmt.Errorf("server index %d is out of range (%d servers)", index, len(servers))
	}
	return servers[index], nil
}
