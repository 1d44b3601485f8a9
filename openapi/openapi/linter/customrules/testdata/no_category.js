registerRule({ id: function () { return "custom-x"; } });
