// The build files of the library: build.gradle and settings.gradle (Gradle), pom.xml (Maven),
// and .gitignore. The coordinates, the version and the author come from gen.yaml; texts reach
// the files only as escaped literals.

require("includes/names.ts");

function pkVersion(): string {
  const v = jnText("SDKVersion", "0.0.1").replace(/^v/, "");
  return /^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$/.test(v) ? v : "0.0.1";
}

function pkCoordinate(key: string, fallback: string): string {
  const v = jnText(key, fallback);
  return /^[A-Za-z0-9_.-]+$/.test(v) ? v : fallback;
}

function pkGroupID(): string {
  return pkCoordinate("GroupID", "org.openapis");
}

function pkArtifactID(): string {
  return pkCoordinate("ArtifactID", "openapi");
}

/** A text as a Groovy single-quoted string. */
function pkGroovy(text: string): string {
  let out = "'";
  for (const ch of String(text)) {
    const c = ch.codePointAt(0) ?? 0;
    if (ch === "'") out += "\\'";
    else if (ch === "\\") out += "\\\\";
    else if (ch === "$") out += "\\$";
    else if (c < 0x20 || c >= 0x7f) out += c > 0xffff ? ch : "\\u" + c.toString(16).padStart(4, "0");
    else out += ch;
  }
  return out + "'";
}

/** A text for XML element content. */
function pkXML(text: string): string {
  return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]/g, "").replace(/--/g, "-&#45;");
}

/** The Jackson version the library declares (Debian 12's, the oldest it is built with). */
var pkJacksonVersion: string = "2.14.1";

/**
 * The heap of the compiler in the library's build. A forked javac otherwise takes the JVM's
 * default, a quarter of the machine's memory, and grows into it on a large library; with this
 * bound each javac process stays within about 2 GB.
 */
var pkCompilerHeap: string = "1400m";

/** Above this many sources the library compiles in parts of at most `pkPartBytes` of source. */
var pkPartSources: number = 5000;
var pkPartBytes: number = 32 * 1024 * 1024;

/**
 * For a library of more than `pkPartSources` sources, the Gradle tasks that compile it in parts:
 * one javac process for all of them would need several times the bounded heap (a part of 32 MB
 * of source needs about 1 GB). The runtime and the component models come first, then the
 * operations' models, then the rest, each part against the classes of those before it; a class
 * of a later part that a part names is compiled from its source (javac's -sourcepath), so every
 * order compiles.
 */
function pkCompileInParts(sources: number): string {
  if (!(sources > pkPartSources)) return "";
  return [
    "// The library compiles in parts, each within the compiler's bounded heap.",
    "def partRank = { File f ->",
    "    def p = f.path.replace('\\\\', '/')",
    "    p.contains('/utils/') ? 0 : (p.contains('/models/components/') || p.contains('/models/errors/')) ? 1 : p.contains('/models/') ? 2 : 3",
    "}",
    "def partSources = [[]]",
    "def partBytes = 0L",
    "fileTree('src/main/java') { include '**/*.java' }.files",
    "    .sort { a, b -> partRank(a) <=> partRank(b) ?: a.path <=> b.path }",
    "    .each { f ->",
    `        if (partBytes + f.length() > ${pkPartBytes}L && !partSources.last().isEmpty()) {`,
    "            partSources << []",
    "            partBytes = 0L",
    "        }",
    "        partSources.last() << f",
    "        partBytes += f.length()",
    "    }",
    "def partClasses = layout.buildDirectory.dir('classes/java/parts')",
    "def lastPart = null",
    "partSources.eachWithIndex { part, n ->",
    "    def previous = lastPart",
    "    lastPart = tasks.register(\"compileJavaPart${n + 1}\", JavaCompile) {",
    "        source = project.files(part)",
    "        classpath = sourceSets.main.compileClasspath + project.files(partClasses)",
    "        destinationDirectory = partClasses",
    "        options.sourcepath = project.files('src/main/java')",
    "        options.compilerArgs += ['-implicit:class']",
    "        if (previous != null) dependsOn previous",
    "    }",
    "}",
    "sourceSets.main.output.dir(partClasses, builtBy: lastPart)",
    "tasks.named('compileJava') {",
    "    dependsOn lastPart",
    "    exclude '**'",
    "}",
  ].join("\n");
}

function pkBuildGradle(sources: number): string {
  const description = jnText("Description", "");
  const author = jnText("Author", "");
  return [
    "plugins {",
    "    id 'java-library'",
    "    id 'maven-publish'",
    "}",
    "",
    `group = ${pkGroovy(pkGroupID())}`,
    `version = ${pkGroovy(pkVersion())}`,
    description !== "" ? `description = ${pkGroovy(description)}` : "",
    "",
    "java {",
    "    sourceCompatibility = JavaVersion.VERSION_11",
    "    targetCompatibility = JavaVersion.VERSION_11",
    "    withSourcesJar()",
    "    withJavadocJar()",
    "}",
    "",
    "repositories {",
    "    mavenCentral()",
    "}",
    "",
    "dependencies {",
    `    api 'com.fasterxml.jackson.core:jackson-databind:${pkJacksonVersion}'`,
    "}",
    "",
    "tasks.withType(JavaCompile).configureEach {",
    "    options.encoding = 'UTF-8'",
    "    options.compilerArgs += ['-Xlint:all', '-Xlint:-deprecation']",
    "    options.fork = true",
    `    options.forkOptions.memoryMaximumSize = '${pkCompilerHeap}'`,
    "}",
    "",
    pkCompileInParts(sources),
    pkTestTask(),
    "publishing {",
    "    publications {",
    "        maven(MavenPublication) {",
    `            artifactId = ${pkGroovy(pkArtifactID())}`,
    "            from components.java",
    "            pom {",
    `                name = ${pkGroovy(pkArtifactID())}`,
    description !== "" ? `                description = ${pkGroovy(description)}` : "",
    author !== "" ? `                developers {\n                    developer {\n                        name = ${pkGroovy(author)}\n                    }\n                }` : "",
    "            }",
    "        }",
    "    }",
    "}",
    "",
  ].filter((l, i, all) => l !== "" || all[i - 1] !== "").join("\n");
}

/** With the tests against the mock server: the task that runs them, which `test` runs too. */
function pkTestTask(): string {
  const main: any = context.Global.AST ? context.Global.AST.MainSDK : null;
  if (!main || main.OutputTests !== true) return "";
  return [
    "tasks.register('mockServerTests', JavaExec) {",
    "    description = 'Calls every operation on the mock server (TEST_SERVER_URL, else http://localhost:18080).'",
    "    classpath = sourceSets.test.runtimeClasspath",
    `    mainClass = ${pkGroovy(jnPackage() + ".tests.TestRunner")}`,
    "}",
    "",
    "tasks.named('test') {",
    "    dependsOn 'mockServerTests'",
    "}",
    "",
  ].join("\n");
}

function pkSettingsGradle(): string {
  return `rootProject.name = ${pkGroovy(pkArtifactID())}\n`;
}

function pkPom(): string {
  const description = jnText("Description", "");
  const author = jnText("Author", "");
  const lines = [
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<project xmlns=\"http://maven.apache.org/POM/4.0.0\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
    "         xsi:schemaLocation=\"http://maven.apache.org/POM/4.0.0 https://maven.apache.org/xsd/maven-4.0.0.xsd\">",
    "  <modelVersion>4.0.0</modelVersion>",
    `  <groupId>${pkXML(pkGroupID())}</groupId>`,
    `  <artifactId>${pkXML(pkArtifactID())}</artifactId>`,
    `  <version>${pkXML(pkVersion())}</version>`,
    "  <packaging>jar</packaging>",
  ];
  if (description !== "") lines.push(`  <description>${pkXML(description)}</description>`);
  if (author !== "") lines.push("  <developers>", "    <developer>", `      <name>${pkXML(author)}</name>`, "    </developer>", "  </developers>");
  lines.push(
    "  <properties>",
    "    <maven.compiler.release>11</maven.compiler.release>",
    "    <project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>",
    "  </properties>",
    "  <dependencies>",
    "    <dependency>",
    "      <groupId>com.fasterxml.jackson.core</groupId>",
    "      <artifactId>jackson-databind</artifactId>",
    `      <version>${pkJacksonVersion}</version>`,
    "    </dependency>",
    "  </dependencies>",
    "  <build>",
    "    <plugins>",
    "      <plugin>",
    "        <groupId>org.apache.maven.plugins</groupId>",
    "        <artifactId>maven-compiler-plugin</artifactId>",
    "        <version>3.13.0</version>",
    "        <configuration>",
    "          <fork>true</fork>",
    `          <maxmem>${pkCompilerHeap}</maxmem>`,
    "        </configuration>",
    "      </plugin>",
    "    </plugins>",
    "  </build>",
    "</project>",
    "",
  );
  return lines.join("\n");
}

function pkGitIgnore(): string {
  return ["# Build output", "/build/", "/target/", ".gradle/", "*.class", ".DS_Store", ""].join("\n");
}

function pkJobs(): TargetJob[] {
  return [
    { ID: "package", FileName: "build.gradle", Context: { kind: "build.gradle" } },
    { ID: "package", FileName: "settings.gradle", Context: { kind: "settings.gradle" } },
    { ID: "package", FileName: "pom.xml", Context: { kind: "pom.xml" } },
    { ID: "package", FileName: ".gitignore", Context: { kind: ".gitignore" } },
  ];
}

function pkRunJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "build.gradle": writeFile(job.FileName, pkBuildGradle(Number(job.Context.sources) || 0)); break;
    case "settings.gradle": writeFile(job.FileName, pkSettingsGradle()); break;
    case "pom.xml": writeFile(job.FileName, pkPom()); break;
    case ".gitignore": writeFile(job.FileName, pkGitIgnore()); break;
  }
}
