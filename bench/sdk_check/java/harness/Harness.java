// Call harness of `make sdk-check TARGET=java`: drives one generated Java SDK (package
// org.openapis.openapi) through the calls of a plan against the scripted fake server
// (support/testing/scripted_server.h), and checks what the server saw and what the SDK gave.
//
//     java -cp <harness>:<sdk classes>:<jackson jars> Harness <plan.json> <fake server URL>
//
// The plans are the Java check's own (bench/sdk_check/java/plans), else those of the TypeScript
// check: a call's method is found by name (case and separators ignored) in the SDK's tree of
// groups, and its arguments are built from the plan's "args" through the models' builders (a
// stream or bytes field gets the planned text). Prints one line per call, "call <name>: ok",
// "call <name>: FAIL <reason>" or "call <name>: absent", then "calls=C calls_ok=K".
import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import com.fasterxml.jackson.databind.node.ArrayNode;
import com.fasterxml.jackson.databind.node.JsonNodeFactory;
import com.fasterxml.jackson.databind.node.ObjectNode;
import java.io.ByteArrayInputStream;
import java.io.InputStream;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.lang.reflect.ParameterizedType;
import java.lang.reflect.Type;
import java.math.BigDecimal;
import java.math.BigInteger;
import java.net.URI;
import java.net.URLDecoder;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.time.LocalDate;
import java.time.OffsetDateTime;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.regex.Pattern;

public final class Harness {
    static final ObjectMapper JSON = new ObjectMapper();
    static final HttpClient CONTROL = HttpClient.newHttpClient();
    static String base;
    static final String PKG = "org.openapis.openapi";

    public static void main(String[] args) throws Exception {
        if (args.length != 2) {
            System.err.println("usage: Harness <plan.json> <fake server URL>");
            System.exit(2);
        }
        base = args[1];
        JsonNode plan = JSON.readTree(new java.io.File(args[0]));
        String basePath = plan.path("basePath").asText("");
        int ok = 0, n = 0;
        for (JsonNode c : plan.path("calls")) {
            n++;
            String problem;
            try {
                problem = runCall(c, basePath);
            } catch (Throwable t) {
                problem = "harness: " + t;
            }
            String name = c.path("name").asText();
            if (problem.equals("absent")) System.out.println("call " + name + ": absent");
            else if (problem.isEmpty()) {
                ok++;
                System.out.println("call " + name + ": ok");
            } else System.out.println("call " + name + ": FAIL " + problem.replace('\n', ' '));
        }
        System.out.println("calls=" + n + " calls_ok=" + ok);
    }

    static String squash(String s) {
        return s.toLowerCase(java.util.Locale.ROOT).replaceAll("[^a-z0-9]", "");
    }

    static JsonNode control(String path, JsonNode body) throws Exception {
        HttpRequest.Builder b = HttpRequest.newBuilder(URI.create(base + path));
        if (body != null) b.POST(HttpRequest.BodyPublishers.ofString(JSON.writeValueAsString(body))).header("Content-Type", "application/json");
        HttpResponse<String> res = CONTROL.send(b.build(), HttpResponse.BodyHandlers.ofString());
        return res.body().isEmpty() ? null : JSON.readTree(res.body());
    }

    /** The method of an operation: breadth first through the group accessors; the overload with RequestOptions. */
    static Object[] findMethod(Object sdk, List<String> names) throws Exception {
        for (String name : names) {
            String want = squash(name);
            List<Object> level = List.of(sdk);
            for (int depth = 0; depth < 5 && !level.isEmpty(); depth++) {
                List<Object> next = new ArrayList<>();
                for (Object v : level) {
                    for (Method m : v.getClass().getMethods()) {
                        if (m.getDeclaringClass() != v.getClass()) continue;
                        Class<?>[] ps = m.getParameterTypes();
                        if (squash(m.getName()).equals(want) && ps.length > 0 && ps[ps.length - 1].getSimpleName().equals("RequestOptions")) {
                            return new Object[] {v, m};
                        }
                        if (ps.length == 0 && m.getReturnType().getPackageName().equals(PKG) && !Modifier.isStatic(m.getModifiers())) {
                            next.add(m.invoke(v));
                        }
                    }
                }
                level = next;
            }
        }
        return null;
    }

    /** The plan's {"$date": t}, {"$blob": t} and {"$url": p} as plain JSON. */
    static JsonNode revive(JsonNode v) {
        if (v.isArray()) {
            ArrayNode a = JSON.createArrayNode();
            for (JsonNode x : v) a.add(revive(x));
            return a;
        }
        if (v.isObject()) {
            if (v.size() == 1) {
                String k = v.fieldNames().next();
                if (k.equals("$date") || k.equals("$blob")) return v.get(k);
                if (k.equals("$url")) return JsonNodeFactory.instance.textNode(base + v.get(k).asText());
            }
            ObjectNode o = JSON.createObjectNode();
            for (Iterator<Map.Entry<String, JsonNode>> it = v.fields(); it.hasNext();) {
                Map.Entry<String, JsonNode> e = it.next();
                o.set(e.getKey(), revive(e.getValue()));
            }
            return o;
        }
        return v;
    }

    static Class<?> raw(Type t) {
        if (t instanceof Class) return (Class<?>) t;
        if (t instanceof ParameterizedType) return (Class<?>) ((ParameterizedType) t).getRawType();
        return Object.class;
    }

    static Type arg(Type t, int i) {
        return t instanceof ParameterizedType ? ((ParameterizedType) t).getActualTypeArguments()[i] : Object.class;
    }

    static String text(JsonNode v) {
        return v.isTextual() ? v.textValue() : v.toString();
    }

    /** A value of type t from a plan's JSON. */
    static Object build(JsonNode v, Type t) throws Exception {
        Class<?> c = raw(t);
        if (v == null || v.isNull()) return null;
        if (c == String.class) return text(v);
        if (c == Long.class) return v.asLong();
        if (c == Integer.class) return v.asInt();
        if (c == Double.class) return v.asDouble();
        if (c == Float.class) return (float) v.asDouble();
        if (c == Boolean.class) return v.asBoolean();
        if (c == BigDecimal.class) return new BigDecimal(text(v));
        if (c == BigInteger.class) return new BigInteger(text(v));
        if (c == OffsetDateTime.class) return OffsetDateTime.parse(text(v));
        if (c == LocalDate.class) return LocalDate.parse(text(v));
        if (c == byte[].class) return text(v).getBytes(StandardCharsets.UTF_8);
        if (c == InputStream.class) return new ByteArrayInputStream(text(v).getBytes(StandardCharsets.UTF_8));
        if (c == Optional.class) return Optional.ofNullable(build(v, arg(t, 0)));
        if (List.class.isAssignableFrom(c)) {
            List<Object> out = new ArrayList<>();
            for (JsonNode x : v) out.add(build(x, arg(t, 0)));
            return out;
        }
        if (Map.class.isAssignableFrom(c)) {
            Map<String, Object> out = new LinkedHashMap<>();
            for (Iterator<Map.Entry<String, JsonNode>> it = v.fields(); it.hasNext();) {
                Map.Entry<String, JsonNode> e = it.next();
                out.put(e.getKey(), build(e.getValue(), arg(t, 1)));
            }
            return out;
        }
        if (c == Object.class) return JSON.convertValue(v, Object.class);
        Method builder = null;
        try {
            builder = c.getMethod("builder");
        } catch (NoSuchMethodException e) {
            // an enum or a union: read from JSON
        }
        if (builder != null && v.isObject()) {
            Object b = builder.invoke(null);
            for (Iterator<Map.Entry<String, JsonNode>> it = v.fields(); it.hasNext();) {
                Map.Entry<String, JsonNode> e = it.next();
                Method setter = null;
                for (Method m : b.getClass().getMethods()) {
                    if (m.getParameterCount() != 1 || !squash(m.getName()).replaceAll("value$", "").equals(squash(e.getKey()).replaceAll("value$", ""))) continue;
                    Class<?> p = m.getParameterTypes()[0];
                    if (p == Optional.class || p.getSimpleName().equals("JsonNullable")) continue;
                    setter = m;
                }
                // A key the SDK has no field for (a parameter the generator left out) is passed over.
                if (setter == null) continue;
                setter.invoke(b, build(e.getValue(), setter.getGenericParameterTypes()[0]));
            }
            return b.getClass().getMethod("build").invoke(b);
        }
        Method fromJson = c.getMethod("fromJson", JsonNode.class, String.class);
        return fromJson.invoke(null, v, "");
    }

    /** A result as plain JSON: models through their toJson, the raw response left out. */
    static JsonNode plain(Object v, int depth) throws Exception {
        if (v == null || depth > 8) return JsonNodeFactory.instance.nullNode();
        if (v instanceof Optional) return plain(((Optional<?>) v).orElse(null), depth + 1);
        if (v instanceof List) {
            ArrayNode a = JSON.createArrayNode();
            for (Object x : (List<?>) v) a.add(plain(x, depth + 1));
            return a;
        }
        if (v instanceof Map) {
            ObjectNode o = JSON.createObjectNode();
            for (Map.Entry<?, ?> e : ((Map<?, ?>) v).entrySet()) o.set(String.valueOf(e.getKey()), plain(e.getValue(), depth + 1));
            return o;
        }
        if (v instanceof String || v instanceof OffsetDateTime || v instanceof LocalDate) return JsonNodeFactory.instance.textNode(v.toString());
        if (v instanceof Number || v instanceof Boolean) return JSON.valueToTree(v);
        if (v instanceof InputStream) return JsonNodeFactory.instance.textNode(new String(((InputStream) v).readAllBytes(), StandardCharsets.UTF_8));
        Method toJson;
        try {
            toJson = v.getClass().getMethod("toJson");
        } catch (NoSuchMethodException e) {
            return JsonNodeFactory.instance.textNode(v.toString());
        }
        JsonNode json = (JsonNode) toJson.invoke(v);
        if (!json.isObject() || !v.getClass().getName().startsWith(PKG)) return json;
        // A model as its JSON and as its getters (the plans name fields either way).
        ObjectNode o = ((ObjectNode) json).deepCopy();
        for (Method m : v.getClass().getMethods()) {
            if (m.getDeclaringClass() != v.getClass() || m.getParameterCount() != 0 || Modifier.isStatic(m.getModifiers())) continue;
            String n = m.getName();
            if (n.equals("toJson") || n.equals("toBuilder") || n.equals("toString") || n.equals("hashCode") || o.has(n)) continue;
            o.set(n, plain(m.invoke(v), depth + 1));
        }
        return o;
    }

    static ObjectNode plainResult(Object res) throws Exception {
        ObjectNode o = JSON.createObjectNode();
        for (Method m : res.getClass().getMethods()) {
            if (m.getDeclaringClass() != res.getClass() || m.getParameterCount() != 0 || Modifier.isStatic(m.getModifiers())) continue;
            String n = m.getName();
            if (n.equals("rawResponse") || n.equals("next") || n.equals("pages")) continue;
            o.set(n, plain(m.invoke(res), 0));
        }
        return o;
    }

    static boolean sameInstant(String a, String b) {
        try {
            return OffsetDateTime.parse(a).toInstant().equals(OffsetDateTime.parse(b).toInstant());
        } catch (Exception e) {
            return false;
        }
    }

    static String scalar(JsonNode n) {
        return n.isTextual() ? n.textValue() : n.toString();
    }

    static boolean isSubset(JsonNode want, JsonNode have) {
        if (have == null) return want == null || want.isNull();
        if (want.isObject()) {
            if (!have.isObject()) return false;
            for (Iterator<Map.Entry<String, JsonNode>> it = want.fields(); it.hasNext();) {
                Map.Entry<String, JsonNode> e = it.next();
                if (!isSubset(e.getValue(), have.get(e.getKey()))) return false;
            }
            return true;
        }
        if (want.isArray()) {
            if (!have.isArray() || have.size() < want.size()) return false;
            for (int i = 0; i < want.size(); i++) {
                if (!isSubset(want.get(i), have.get(i))) return false;
            }
            return true;
        }
        if (want.isNumber() && have.isNumber()) return want.decimalValue().compareTo(have.decimalValue()) == 0;
        return scalar(want).equals(scalar(have)) || (want.isTextual() && have.isTextual() && sameInstant(want.textValue(), have.textValue()));
    }

    static boolean holdsSomewhere(JsonNode want, JsonNode have, int depth) {
        if (isSubset(want, have)) return true;
        if (depth > 3 || have == null) return false;
        for (JsonNode x : have) {
            if (holdsSomewhere(want, x, depth + 1)) return true;
        }
        return false;
    }

    /** Whether a getter named like `key` somewhere below v gives a date-time. */
    static boolean hasDate(Object v, String key, int depth) throws Exception {
        if (v == null || depth > 6) return false;
        if (v instanceof Optional) return hasDate(((Optional<?>) v).orElse(null), key, depth + 1);
        if (v instanceof List) {
            for (Object x : (List<?>) v) {
                if (hasDate(x, key, depth + 1)) return true;
            }
            return false;
        }
        if (!v.getClass().getName().startsWith(PKG)) return false;
        for (Method m : v.getClass().getMethods()) {
            if (m.getDeclaringClass() != v.getClass() || m.getParameterCount() != 0 || Modifier.isStatic(m.getModifiers())) continue;
            String n = m.getName();
            if (n.equals("rawResponse") || n.equals("next") || n.equals("pages") || n.equals("toBuilder") || n.equals("toJson")) continue;
            Object x = m.invoke(v);
            Object inner = x instanceof Optional ? ((Optional<?>) x).orElse(null) : x;
            if (squash(n).equals(squash(key)) && inner instanceof OffsetDateTime) return true;
            if (hasDate(x, key, depth + 1)) return true;
        }
        return false;
    }

    static Map<String, List<String>> query(String raw) {
        Map<String, List<String>> out = new LinkedHashMap<>();
        if (raw == null || raw.isEmpty()) return out;
        for (String part : raw.split("&")) {
            String[] kv = part.split("=", 2);
            String k = URLDecoder.decode(kv[0], StandardCharsets.UTF_8);
            String v = kv.length > 1 ? URLDecoder.decode(kv[1], StandardCharsets.UTF_8) : "";
            out.computeIfAbsent(k, x -> new ArrayList<>()).add(v);
        }
        return out;
    }

    static String checkRequest(JsonNode want, JsonNode got, int i) throws Exception {
        String where = "request " + (i + 1);
        String target = got.path("target").asText();
        URI u = URI.create(target);
        if (want.has("method") && !want.get("method").asText().equalsIgnoreCase(got.path("method").asText())) {
            return where + ": method " + got.path("method").asText() + ", want " + want.get("method").asText();
        }
        if (want.has("path") && !want.get("path").asText().equals(u.getPath()) && !want.get("path").asText().equals(u.getRawPath())) {
            return where + ": path " + u.getRawPath() + ", want " + want.get("path").asText();
        }
        Map<String, List<String>> q = query(u.getRawQuery());
        for (Iterator<Map.Entry<String, JsonNode>> it = want.path("query").fields(); it.hasNext();) {
            Map.Entry<String, JsonNode> e = it.next();
            List<String> expected = new ArrayList<>();
            if (e.getValue().isArray()) for (JsonNode x : e.getValue()) expected.add(scalar(x));
            else if (!e.getValue().isNull()) expected.add(scalar(e.getValue()));
            List<String> have = q.getOrDefault(e.getKey(), List.of());
            boolean same = have.size() == expected.size();
            for (int k = 0; same && k < have.size(); k++) same = have.get(k).equals(expected.get(k)) || sameInstant(have.get(k), expected.get(k));
            if (!same) return where + ": query " + e.getKey() + "=" + have + ", want " + expected + " (" + target + ")";
        }
        if (want.has("rawQuery") && !want.get("rawQuery").asText().equals(u.getRawQuery())) {
            if (!query(want.get("rawQuery").asText()).equals(q)) return where + ": query ?" + u.getRawQuery() + ", want ?" + want.get("rawQuery").asText();
        }
        JsonNode headers = got.path("headers");
        for (Iterator<Map.Entry<String, JsonNode>> it = want.path("headers").fields(); it.hasNext();) {
            Map.Entry<String, JsonNode> e = it.next();
            JsonNode have = null;
            for (Iterator<String> names = headers.fieldNames(); names.hasNext();) {
                String n = names.next();
                if (n.equalsIgnoreCase(e.getKey())) have = headers.get(n);
            }
            if (e.getValue().isNull()) {
                if (have != null) return where + ": header " + e.getKey() + "=" + have + ", want none";
                continue;
            }
            String x = e.getValue().asText();
            String h = have == null ? "" : have.asText();
            if (x.startsWith("~") ? !Pattern.compile(x.substring(1)).matcher(h).find() : !x.equals(h)) {
                return where + ": header " + e.getKey() + "=" + h + ", want " + x;
            }
        }
        String body = got.path("body").asText("");
        if (want.has("json")) {
            JsonNode parsed;
            try {
                parsed = JSON.readTree(body);
            } catch (Exception e) {
                return where + ": body is not JSON: " + body;
            }
            if (!isSubset(want.get("json"), parsed)) return where + ": body " + body + ", want " + want.get("json");
        }
        StringBuilder raw = new StringBuilder(body);
        for (JsonNode p : got.path("parts")) {
            raw.append('\n').append(p.path("name").asText()).append(' ').append(p.path("fileName").asText()).append(' ').append(p.path("content").asText());
        }
        for (JsonNode t : want.path("bodyIncludes")) {
            if (raw.indexOf(t.asText()) < 0) return where + ": body lacks " + t;
        }
        return "";
    }

    static Object[] arguments(Method m, JsonNode c) throws Exception {
        Type[] types = m.getGenericParameterTypes();
        Object[] args = new Object[types.length];
        JsonNode planned = c.path("args");
        for (int i = 0; i < types.length - 1; i++) {
            args[i] = i < planned.size() ? build(revive(planned.get(i)), types[i]) : null;
        }
        args[types.length - 1] = null;
        return args;
    }

    static List<String> operations(JsonNode op) {
        List<String> out = new ArrayList<>();
        if (op.isArray()) for (JsonNode x : op) out.add(x.asText());
        else out.add(op.asText());
        return out;
    }

    static Object newSDK(String serverURL) throws Exception {
        Class<?> sdkClass = Class.forName(PKG + ".SDK");
        Object b = sdkClass.getMethod("builder").invoke(null);
        b.getClass().getMethod("serverURL", String.class).invoke(b, serverURL);
        return b.getClass().getMethod("build").invoke(b);
    }

    static String runCall(JsonNode c, String basePath) throws Exception {
        String serverURL = base + basePath;
        boolean dead = c.path("server").asText("").equals("dead");
        if (dead) serverURL = "http://127.0.0.1:9";
        Object sdk = newSDK(serverURL);
        Object[] found = findMethod(sdk, operations(c.path("operation")));
        if (c.path("expect").has("refused")) return found != null ? "the SDK has a method for the operation the plan expects refused" : "absent";
        if (found == null) return "no method for operation " + c.path("operation");
        Method method = (Method) found[1];
        if (c.has("cancelAfterMs")) return "a Java call has no context to cancel";
        JsonNode expect = c.path("expect");
        if (!dead) {
            control("/__reset", JSON.createObjectNode());
            control("/__script", c.has("replies") ? c.get("replies") : JSON.createArrayNode());
        }
        Object[] args = arguments(method, c);
        long started = System.currentTimeMillis();
        Object result = null;
        Throwable error = null;
        try {
            result = method.invoke(found[0], args);
        } catch (InvocationTargetException e) {
            error = e.getCause();
        }
        long elapsed = System.currentTimeMillis() - started;
        if (dead) {
            if (error == null) return "no error from a dead server";
            long limit = expect.path("failsWithinMs").asLong(5000);
            return elapsed > limit ? "failed after " + elapsed + " ms, want within " + limit + " ms" : "";
        }
        if (expect.has("pages") && error == null) {
            int pages = 0;
            Object page = result;
            int want = expect.get("pages").asInt();
            while (page != null && pages <= want + 5) {
                pages++;
                try {
                    Optional<?> next = (Optional<?>) page.getClass().getMethod("next").invoke(page);
                    page = next.orElse(null);
                } catch (InvocationTargetException e) {
                    error = e.getCause();
                    break;
                }
            }
            if (error == null && pages != want) return pages + " pages, want " + want;
        }
        JsonNode requests = control("/__requests", null);
        if (expect.has("error")) {
            if (error == null) return "no error, want status " + expect.path("error").path("status").asInt();
            int status;
            boolean typed;
            if (error.getClass().getSimpleName().equals("SDKError")) {
                status = (int) error.getClass().getMethod("statusCode").invoke(error);
                typed = false;
            } else {
                try {
                    status = (int) error.getClass().getMethod("httpStatusCode").invoke(error);
                    typed = true;
                } catch (NoSuchMethodException e) {
                    return "error " + error + ", want an error of the API";
                }
            }
            if (status != expect.path("error").path("status").asInt()) return "error status " + status + ", want " + expect.path("error").path("status").asInt();
            if (expect.path("error").path("typed").asBoolean(false) && !typed) return "an SDKError, want a typed error";
        } else if (error != null) {
            return "error: " + error;
        }
        if (expect.has("requests")) {
            JsonNode want = expect.get("requests");
            if (requests == null || requests.size() != want.size()) {
                List<String> got = new ArrayList<>();
                if (requests != null) for (JsonNode r : requests) got.add(r.path("method").asText() + " " + r.path("target").asText());
                return (requests == null ? 0 : requests.size()) + " requests, want " + want.size() + ": " + String.join(", ", got);
            }
            for (int i = 0; i < want.size(); i++) {
                String problem = checkRequest(want.get(i), requests.get(i), i);
                if (!problem.isEmpty()) return problem;
            }
        }
        if (expect.has("result") && result != null) {
            ObjectNode plain = plainResult(result);
            if (!holdsSomewhere(revive(expect.get("result")), plain, 0)) {
                String text = plain.toString();
                return "result " + (text.length() > 300 ? text.substring(0, 300) : text) + " lacks " + expect.get("result");
            }
        }
        for (JsonNode key : expect.path("dates")) {
            if (!hasDate(result, key.asText(), 0)) return "result " + key.asText() + " is not an OffsetDateTime";
        }
        return "";
    }
}
